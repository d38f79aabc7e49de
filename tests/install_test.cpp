// The suite as "cmake --install" lays it out: every file in its place, and the installed
// programs load a file into the simulated organizer from there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "installed_suite.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "rv/rv_download_timings.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using installed::Output;

// cmake --install of the build into the prefix.
void Install(const platform::PrivateTempFolder& prefix) {
    ASSERT_TRUE(prefix.Valid());
    ASSERT_TRUE(
        Output({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.Path()}, prefix.FilePath("install.log")));
}

TEST(Installed, ProgramsLoadFromTheirInstalledPlaces) {
    platform::PrivateTempFolder prefix;
    Install(prefix);

    const std::filesystem::path root = prefix.Path();
    const std::string privateLib = SUITE_PRIVATE_LIBDIR;
    const std::string libdir = INSTALL_LIBDIR;
    for (const std::string& file : std::vector<std::string>{
             "bin/download", "bin/porter", "bin/repacker", "bin/rvtool", privateLib + "/KSRvComm.so",
             privateLib + "/KSRvCmnd.so", privateLib + "/KSRvPrtcl.so", privateLib + "/libsuiteplatform.so",
             "include/ksc.h", libdir + "/pkgconfig/organizer-link.pc", "share/man/man1/download.1",
             "share/man/man1/porter.1", "share/man/man1/repacker.1", "share/man/man1/rvtool.1",
             "share/doc/organizer-link/README.md", "share/organizer-link/udev/60-organizer-serial.rules"})
        EXPECT_TRUE(std::filesystem::exists(root / file)) << file;

    installed::ExpectLoadsACard(root / "bin/download");
}

// A C program built against the installed API with pkg-config's flags alone finds ksc.h,
// links the command library in the private folder and runs without LD_LIBRARY_PATH; the
// library then finds its driver plug-in beside itself.
TEST(Installed, PkgConfigBuildsACProgramAgainstTheApi) {
    platform::PrivateTempFolder prefix;
    Install(prefix);
    platform::PrivateTempFolder work;
    // The prefix's pkg-config folder alone: an organizer-link.pc elsewhere on the machine
    // cannot answer.
    platform_test::ScopedEnv searched("PKG_CONFIG_LIBDIR", prefix.Path() + "/" + INSTALL_LIBDIR + "/pkgconfig");
    platform_test::ScopedEnv added("PKG_CONFIG_PATH", std::nullopt);
    platform_test::ScopedEnv loader("LD_LIBRARY_PATH", std::nullopt);
    const std::optional<std::string> flags =
        Output({PKG_CONFIG, "--cflags", "--libs", "organizer-link"}, work.FilePath("pkg-config.log"));
    ASSERT_TRUE(flags);

    const std::string source = work.FilePath("drivers.c");
    platform_test::WriteAll(source,
                            "#include <ksc.h>\n"
                            "#include <stdio.h>\n"
                            "int main(void) {\n"
                            "    printf(\"drivers: %u\\n\", (unsigned)KSCGetDriverCount());\n"
                            "    return KSCGetDriverCount() > 0 ? 0 : 1;\n"
                            "}\n");
    const std::string program = work.FilePath("drivers");
    std::vector<std::string> compile{C_COMPILER, "-std=c11", "-Wall", "-Wextra", "-Werror", source, "-o", program};
    for (const std::string& flag : installed::Words(SANITIZER_FLAGS)) compile.push_back(flag);
    for (const std::string& flag : installed::Words(*flags)) compile.push_back(flag);
    ASSERT_TRUE(Output(compile, work.FilePath("compile.log")));

    const std::optional<std::string> run = Output({program}, work.FilePath("run.log"));
    ASSERT_TRUE(run);
    EXPECT_EQ(*run, "drivers: 1\n");
}

// The uninstall target takes away every file the install put in place and the suite's own
// folders it leaves empty; a file of the user's in the prefix stays, with its folders.
TEST(Installed, UninstallRemovesOnlyWhatWasInstalled) {
    platform::PrivateTempFolder prefix;
    Install(prefix);
    const std::filesystem::path root = prefix.Path();
    std::vector<std::string> installedFiles;
    std::istringstream manifest(platform_test::ReadAll(std::string(BUILD_DIR) + "/install_manifest.txt"));
    for (std::string line; std::getline(manifest, line);) installedFiles.push_back(line);
    ASSERT_FALSE(installedFiles.empty());
    platform_test::WriteAll((root / "bin/my-script").string(), "#!/bin/sh\n");
    platform_test::WriteAll((root / "share/doc/organizer-link/my-notes.txt").string(), "mine\n");

    platform::PrivateTempFolder work;
    ASSERT_TRUE(
        Output({CMAKE_COMMAND, "-P", std::string(BUILD_DIR) + "/uninstall.cmake"}, work.FilePath("uninstall.log")));

    for (const std::string& file : installedFiles) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(root / "bin/my-script")) << "the user's file in a shared folder";
    EXPECT_TRUE(std::filesystem::exists(root / "share/doc/organizer-link/my-notes.txt"))
        << "the user's file keeps the suite's folder it is in";
    EXPECT_FALSE(std::filesystem::exists(root / SUITE_PRIVATE_LIBDIR)) << "the private folder, left empty";
    EXPECT_FALSE(std::filesystem::exists(root / "share/organizer-link")) << "the udev rule's folder, left empty";
}

// The test seam that shortens time cannot reach a user's Load by accident: an installed
// program started the ordinary way, or with a value of the variable that is no scale, waits
// the link's time-outs in full on the real clock. Here a contact's reply never comes: the RV
// download's reply deadline (4.5 s of write time-out) ends the Load.
struct DefaultRun {
    const char* name;
    std::optional<std::string> variable;  // ORGANIZER_TEST_TIME_SCALE for the programs and the organizer
    const char* why;
};

void PrintTo(const DefaultRun& row, std::ostream* out) {
    *out << row.name;
}

class InstalledDefaultRun : public testing::TestWithParam<DefaultRun> {};

TEST_P(InstalledDefaultRun, WaitsTheRealReplyDeadline) {
    const DefaultRun& row = GetParam();
    SCOPED_TRACE(row.why);
    platform::PrivateTempFolder prefix;
    Install(prefix);
    const std::filesystem::path root = prefix.Path();

    platform_test::ScopedEnv variable(platform::kTimeScaleVariable, row.variable);
    e2e::Session session;
    const std::string card = session.Scratch("people.vcf");
    platform_test::WriteAll(card, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nEND:VCARD\r\n");
    // The silence is aimed at the first record's put: no snapshot takes its packet first.
    session.WriteSettings("[Load]\nSnapshot=0\n");
    simkit::SimProcess organizer({"--personality", "rv", "--fault", "silence:3"});
    const auto started = std::chrono::steady_clock::now();
    const e2e::ProgramRun run =
        session.Start((root / "bin/download").string(), {"--load", "--port", organizer.Device(), card});
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(e2e::kComPortError), std::string::npos) << run.errors;
    EXPECT_GE(tookMs, kRvDownload.writeMs) << "the reply deadline was cut short";
    EXPECT_LT(tookMs, kRvDownload.writeMs + 20000);
}

const DefaultRun kDefaultRuns[] = {
    {"Unset", std::nullopt, "the ordinary run: no such variable"},
    {"Zero", "0", "time cannot stand still: real time"},
    {"NotANumber", "fast", "a word is no scale: real time"},
};

INSTANTIATE_TEST_SUITE_P(Environment, InstalledDefaultRun, testing::ValuesIn(kDefaultRuns),
                         [](const testing::TestParamInfo<DefaultRun>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The type a desktop gives a file, asked through the tool the desktop asks. Each querier is
// the path found at configure time (empty: not installed) and the arguments before the file.
struct Querier {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    // The content type in the tool's output.
    std::string (*typeOf)(const std::string& output);
};

std::string FirstLine(const std::string& output) {
    return output.substr(0, output.find('\n'));
}

std::string GioType(const std::string& output) {
    const std::string key = "standard::content-type: ";
    const size_t at = output.find(key);
    return at == std::string::npos ? output : FirstLine(output.substr(at + key.size()));
}

TEST(Installed, QdtFilesAreTheirOwnTypeWithinThePrefix) {
    if (std::string(UPDATE_MIME_DATABASE).empty())
        GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    // xdg-mime outside a known desktop asks "mimetype" (libfile-mimeinfo-perl), else file(1), which
    // knows no shared-mime-info package: without mimetype its answer proves nothing.
    std::vector<Querier> queriers;
    if (!std::string(XDG_MIME).empty() && !std::string(MIMETYPE).empty())
        queriers.push_back({"xdg-mime", XDG_MIME, {"query", "filetype"}, FirstLine});
    if (!std::string(GIO).empty())
        queriers.push_back({"gio", GIO, {"info", "--attributes=standard::content-type"}, GioType});
    if (queriers.empty()) GTEST_SKIP() << "neither xdg-mime (with mimetype) nor gio is installed";

    platform::PrivateTempFolder prefix;
    Install(prefix);
    const std::string share = prefix.Path() + "/share";
    ASSERT_TRUE(std::filesystem::exists(share + "/mime/packages/organizer-qdt.xml"));
    ASSERT_TRUE(Output({UPDATE_MIME_DATABASE, share + "/mime"}, prefix.FilePath("update.log")));

    // The prefix's data folders only, and no desktop session: the answer comes from the package
    // installed there.
    platform_test::ScopedEnv dataHome("XDG_DATA_HOME", share);
    platform_test::ScopedEnv dataDirs("XDG_DATA_DIRS", share);
    platform_test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    platform_test::ScopedEnv session("DESKTOP_SESSION", std::nullopt);
    platform_test::ScopedEnv vfs("GIO_USE_VFS", "local");

    platform::PrivateTempFolder files;
    const std::string qdt = "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nMEMO\r\n</DATA TYPE>\r\n<DATA>\r\n</DATA>\r\n";
    struct Case {
        const char* name;
        std::string content;
        bool qdt;
        const char* why;
    } cases[] = {
        {"phone.qdt", qdt, true, "a QDT file by its name"},
        {"renamed.qdt", "Hello\n", true, "the name alone is enough"},
        {"organizer-data", qdt, true, "no telling name: the text at offset 0"},
        {"shifted-data", " " + qdt, false, "the text not at offset 0"},
        {"notes", "Hello\n", false, "neither name nor text"},
    };
    for (const Querier& querier : queriers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(querier.name) + ": " + c.why);
            const std::string path = files.FilePath(c.name);
            platform_test::WriteAll(path, c.content);
            std::vector<std::string> argv{querier.program};
            argv.insert(argv.end(), querier.arguments.begin(), querier.arguments.end());
            argv.push_back(path);
            std::optional<std::string> output = Output(argv, files.FilePath("query.log"));
            ASSERT_TRUE(output);
            EXPECT_EQ(querier.typeOf(*output) == "application/x-qdt", c.qdt) << *output;
        }
    }
}

}  // namespace
