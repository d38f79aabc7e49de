// The programs of the suite run together as a user runs them: a vCard or vCalendar file from
// another program goes through the front end into the downloader, with the simulated organizer
// on COM1, and a converted file's data section goes through the box converter as the
// downloader hands it over for GX organizers.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "simkit/sim_process.hpp"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
    std::vector<std::string> transcript;
};

// Runs a program of the build in batch mode with a private home, temporary folder, script
// and transcript; COM ports the test does not set point at a missing device.
class Session {
public:
    Session() : tmpdir_("TMPDIR", temp_.Path()) {
        for (int port = 1; port <= 9; ++port)
            ports_[static_cast<size_t>(port - 1)].emplace(VariableName(port).c_str(),
                                                          scratch_.FilePath("no-such-device"));
    }

    void SetPort(int port, const std::string& device) {
        ports_[static_cast<size_t>(port - 1)].reset();
        ports_[static_cast<size_t>(port - 1)].emplace(VariableName(port).c_str(), device);
    }
    std::string Scratch(const std::string& name) const { return scratch_.FilePath(name); }
    const std::string& TempFolder() const { return temp_.Path(); }

    ProgramRun Start(const std::string& program, std::vector<std::string> arguments,
              const std::string& script = "") {
        platform_test::WriteAll(Scratch("script"), script);
        platform::DeleteFile(Scratch("transcript"));
        platform_test::ScopedEnv scriptVar("ORGANIZER_UI_SCRIPT", Scratch("script"));
        platform_test::ScopedEnv transcriptVar("ORGANIZER_UI_TRANSCRIPT", Scratch("transcript"));
        std::vector<std::string> argv{program, "--ui=batch"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::StandardFiles files{"/dev/null", Scratch("stdout"), Scratch("stderr")};
        ProgramRun run;
        std::string error;
        std::optional<platform::Process> process = platform::Process::Start(argv, files, &error);
        if (!process) {
            ADD_FAILURE() << "cannot start " << program << ": " << error;
            return run;
        }
        run.exitCode = process->Wait();
        run.output = platform_test::ReadAll(Scratch("stdout"));
        run.errors = platform_test::ReadAll(Scratch("stderr"));
        run.transcript = platform_test::ReadLines(Scratch("transcript"));
        return run;
    }

private:
    static std::string VariableName(int port) { return "COM" + std::to_string(port) + "_DEVICE"; }

    platform_test::ScopedHome home_;
    platform::PrivateTempFolder scratch_;
    platform::PrivateTempFolder temp_;
    platform_test::ScopedEnv tmpdir_;
    std::array<std::optional<platform_test::ScopedEnv>, 9> ports_;
};

std::string Program(const std::string& name) { return platform::ProgramFolder() + "/" + name; }

// The front end's temporary QDT files ("TW...") left in a folder.
std::vector<std::string> TemporaryQdtFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("TW", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& piece) {
    for (const std::string& line : lines)
        if (line.find(piece) != std::string::npos) return true;
    return false;
}

struct ShownFile {
    const char* sample;
    const char* destination;
    const char* category;
    const char* summary;  // the front end's summary line on standard error
};

class ShownThroughTheDownloader : public testing::TestWithParam<ShownFile> {};

// download converts the file, starts porter on it and waits; porter reads the converted file,
// probes the ports (COM1 is the organizer) and shows the form. The temporary file is gone
// afterwards and the organizer saw nothing it could not understand.
TEST_P(ShownThroughTheDownloader, FormShowsTheConvertedFile) {
    const ShownFile& file = GetParam();
    Session session;
    simkit::SimProcess organizer({"--personality", "rv"});
    session.SetPort(1, organizer.Device());

    ProgramRun run = session.Start(Program("download"), {std::string(SAMPLES_DIR) + "/" + file.sample});

    EXPECT_EQ(run.exitCode, 1) << "download starts the downloader and gives 1\n" << run.errors;
    EXPECT_EQ(run.errors, std::string("Downloader: ") + file.summary + "\n");
    EXPECT_NE(run.output.find(std::string("Destination:  ") + file.destination + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(std::string("Category:  ") + file.category + "\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(HasLine(run.transcript, "porter form-show"));
    EXPECT_FALSE(HasLine(run.transcript, "porter message")) << "COM1 is present: no message";
    EXPECT_EQ(TemporaryQdtFiles(session.TempFolder()), std::vector<std::string>{});

    simkit::Json record = organizer.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Samples, ShownThroughTheDownloader,
                         testing::Values(ShownFile{"vcard/funambol-v21-01.vcf", "CONTACTS", "MISC.",
                                                   "16 contacts converted. Mended 1: 1 CELL number as MOBILE#."},
                                         ShownFile{"vcard/androidvcard-v30-01.vcf", "CONTACTS", "MISC.",
                                                   "1 contact converted."},
                                         ShownFile{"vcalendar/libical-vcal10-01.vcs", "SCHEDULE", "MISC.",
                                                   "4 events converted."}));

// A file the front end cannot convert never reaches the downloader, and nothing is left behind.
TEST(EndToEnd, CalendarWithOnlyTasksStopsAtTheFrontEnd) {
    Session session;
    ProgramRun run = session.Start(Program("download"), {std::string(SAMPLES_DIR) + "/vcalendar/opensync-vcal10-01.vcs"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(HasLine(run.transcript, "porter "));
    EXPECT_TRUE(HasLine(run.transcript, "download message"));
    EXPECT_EQ(TemporaryQdtFiles(session.TempFolder()), std::vector<std::string>{});
}

// The GX path: the front end's QDT file, read by the downloader's reader, has its data section
// written out and converted into a box file by the real box converter.
TEST(EndToEnd, ConvertedContactsBecomeABoxFile) {
    Session session;
    // The front end runs from a folder of its own, beside a downloader that keeps the file.
    const std::string folder = session.Scratch("programs");
    fs::create_directory(folder);
    fs::copy_file(Program("download"), folder + "/download");
    for (const auto& entry : fs::directory_iterator(platform::ProgramFolder()))
        if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), folder + "/" + entry.path().filename().string());
    platform_test::WriteAll(folder + "/porter", "#!/bin/sh\ncp \"$1\" \"${0%/*}/received.qdt\"\n");
    fs::permissions(folder + "/porter", fs::perms::owner_all);

    ProgramRun converted = session.Start(folder + "/download", {std::string(SAMPLES_DIR) + "/vcard/gammu-v21-02.vcf"});
    ASSERT_EQ(converted.exitCode, 1) << converted.errors;

    CQdtFile qdt(folder + "/received.qdt");
    ASSERT_TRUE(qdt.Read());
    CQdtToRv section;
    ASSERT_TRUE(section.Open(qdt.TypeCode(), qdt.DataBuffer()));
    const std::string in = session.Scratch("gx6in");
    const std::string out = session.Scratch("gx6out");
    ASSERT_TRUE(qdt.WriteDataSection(in));

    ProgramRun boxed = session.Start(Program("repacker"), {in, out, "3"});
    ASSERT_EQ(boxed.exitCode, 0) << boxed.errors;
    const std::string box = platform_test::ReadAll(out);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(static_cast<unsigned char>(box.back()), 0x1A) << "a box file ends with 0x1A";
    EXPECT_TRUE(qdt.LoadConvertedBuffer(out));
    EXPECT_EQ(qdt.Payload(), box) << "the downloader sends the box file in place of the section";
}

}  // namespace
