// The programs of the suite run together as a user runs them: a vCard or vCalendar file from
// another program goes through the front end into the downloader, with the simulated organizer
// on COM1, and a converted file's data section goes through the box converter as the
// downloader hands it over for GX organizers.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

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
#include "session.hpp"

namespace fs = std::filesystem;

namespace {

using e2e::HasLine;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;
using e2e::TemporaryQdtFiles;

struct ShownFile {
    const char* sample;
    const char* destination;
    const char* category;
    const char* summary;  // the front end's summary line on standard error
};

// Test names and messages name the sample, not the structure's bytes.
void PrintTo(const ShownFile& file, std::ostream* out) {
    *out << file.sample;
}

std::string SampleTestName(const testing::TestParamInfo<ShownFile>& info) {
    std::string name = info.param.sample;
    name = name.substr(name.rfind('/') + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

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

    EXPECT_EQ(run.exitCode, 0) << "download ran the downloader, which ended well\n" << run.errors;
    const std::string fileName = std::filesystem::path(file.sample).filename();
    EXPECT_EQ(run.errors, "Downloader: " + fileName + ": " + file.summary + "\n");
    EXPECT_NE(run.output.find(std::string("Destination:  ") + file.destination + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(std::string("Category:  ") + file.category + "\n"), std::string::npos) << run.output;
    EXPECT_TRUE(HasLine(run.transcript, "porter form-show"));
    EXPECT_FALSE(HasLine(run.transcript, "porter message")) << "COM1 is present: no message";
    EXPECT_EQ(TemporaryQdtFiles(session.TempFolder()), std::vector<std::string>{});

    simkit::Json record = organizer.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ShownThroughTheDownloader,
    testing::Values(ShownFile{"vcard/funambol-v21-01.vcf", "CONTACTS", "MISC.",
                              "16 contacts converted. Mended 1: 1 CELL number as MOBILE#."},
                    ShownFile{"vcard/androidvcard-v30-01.vcf", "CONTACTS", "MISC.", "1 contact converted."},
                    ShownFile{"vcalendar/libical-vcal10-01.vcs", "SCHEDULE", "MISC.", "4 events converted."}),
    SampleTestName);

// A file the front end cannot convert never reaches the downloader, and nothing is left behind.
TEST(EndToEnd, CalendarWithOnlyTasksStopsAtTheFrontEnd) {
    Session session;
    ProgramRun run =
        session.Start(Program("download"), {std::string(SAMPLES_DIR) + "/vcalendar/opensync-vcal10-01.vcs"});
    EXPECT_EQ(run.exitCode, 1);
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
    platform_test::WriteAll(folder + "/porter",
                            "#!/bin/sh\nfor last; do :; done\ncp \"$last\" \"${0%/*}/received.qdt\"\n");
    fs::permissions(folder + "/porter", fs::perms::owner_all);

    ProgramRun converted = session.Start(folder + "/download", {std::string(SAMPLES_DIR) + "/vcard/gammu-v21-02.vcf"});
    ASSERT_EQ(converted.exitCode, 0) << converted.errors;

    qdt::CQdtFile file(folder + "/received.qdt");
    ASSERT_TRUE(file.Read());
    qdt::CQdtToRv section;
    ASSERT_TRUE(section.Open(file.TypeCode(), file.DataBuffer()));
    const std::string in = session.Scratch("gx6in");
    const std::string out = session.Scratch("gx6out");
    ASSERT_TRUE(file.WriteDataSection(in));

    ProgramRun boxed = session.Start(Program("repacker"), {in, out, "3"});
    ASSERT_EQ(boxed.exitCode, 0) << boxed.errors;
    const std::string box = platform_test::ReadAll(out);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(static_cast<unsigned char>(box.back()), 0x1A) << "a box file ends with 0x1A";
    EXPECT_TRUE(file.LoadConvertedBuffer(out));
    EXPECT_EQ(file.Payload(), box) << "the downloader sends the box file in place of the section";
}

}  // namespace
