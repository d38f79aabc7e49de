// The suite as "cmake --install" lays it out: every file in its place, and the installed
// programs load a file into the simulated organizer from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

TEST(Installed, ProgramsLoadFromTheirInstalledPlaces) {
    platform::PrivateTempFolder prefix;
    ASSERT_TRUE(prefix.Valid());
    std::string error;
    auto install = platform::Process::Start(
        {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.Path()},
        platform::StandardFiles{"/dev/null", prefix.FilePath("install.log"), prefix.FilePath("install.log")}, &error);
    ASSERT_TRUE(install) << error;
    ASSERT_EQ(install->Wait(), 0) << platform_test::ReadAll(prefix.FilePath("install.log"));

    const std::filesystem::path root = prefix.Path();
    const std::string privateLib = SUITE_PRIVATE_LIBDIR;
    for (const std::string& file : std::vector<std::string>{
             "bin/download", "bin/porter", "bin/repacker", privateLib + "/KSRvComm.so", privateLib + "/KSRvCmnd.so",
             privateLib + "/KSRvPrtcl.so", privateLib + "/libsuiteplatform.so", "include/ksc.h",
             "share/man/man1/download.1", "share/man/man1/porter.1", "share/man/man1/repacker.1"})
        EXPECT_TRUE(std::filesystem::exists(root / file)) << file;

    e2e::Session session;
    const std::string card = session.Scratch("people.vcf");
    platform_test::WriteAll(card, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nEND:VCARD\r\n");
    simkit::SimProcess organizer({"--personality", "rv"});
    const e2e::ProgramRun run =
        session.Start((root / "bin/download").string(), {"--load", "--port", organizer.Device(), card});
    const simkit::Json record = organizer.Stop();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("Download Complete"), std::string::npos) << run.errors;
    EXPECT_EQ(record["records"].size(), 1u);
    EXPECT_EQ(e2e::TemporaryQdtFiles(session.TempFolder()), std::vector<std::string>{});
}

}  // namespace
