// The converter's window and worker thread, run in-process with a recording interface.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "converter_app.hpp"
#include "recording_ui.hpp"
#include "sample_sections.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace repacker {

namespace {

// The appli line carries the three fields ReadInfo requires, with "M" as its second, and the item
// line puts ATTR, TTL1 and MEM1 in columns 2 to 4; each test appends its own data lines.
const std::string kMemoStart = samples::kHeader +
                               "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
                               "\"T\",\"A\",\"B\",\"C\"\r\n";

struct AppRun {
    int status = 0;
    std::string box;
};

// The reader and the app are destroyed inside the block, so the streams are closed before the
// output is read back.
AppRun RunApp(RecordingUi& ui, const std::string& input, const std::string& output) {
    AppRun run;
    {
        QDTRead reader(input, output, 13, ui);
        TQDTApp app("title", reader, ui);
        // The tests below expect 0 after a complete conversion and -1 after any shown error.
        run.status = app.Run();
    }
    // The tests expect this to read back empty when no complete box file replaced the output.
    run.box = platform_test::ReadAll(output);
    return run;
}

TEST(ConverterApp, ConvertsWithTheStatusWindowAndEndsWithZero) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("in"), samples::kSections[0].section);
    RecordingUi ui;
    const AppRun run = RunApp(ui, dir.FilePath("in"), dir.FilePath("out"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(ui.StatusWindows(), std::vector<std::string>{"Convert Box|Now Converting..."});
    ASSERT_FALSE(run.box.empty());
    EXPECT_EQ(run.box.rfind("\"F\",\"S1:MEMO.BOX\"\r\n", 0), 0u);
    EXPECT_EQ(run.box.back(), '\x1A');
}

TEST(ConverterApp, DataErrorIsShownByTheWindowThreadAndEndsWithMinusOne) {
    platform::PrivateTempFolder dir;
    // The line "x" splits into one value that is not "</DATA>", so Write1D stops with "Strange
    // data!".
    platform_test::WriteAll(dir.FilePath("in"), kMemoStart + "\"D\",\" \",\"a\",\"b\"\r\nx\r\n");
    RecordingUi ui;
    const AppRun run = RunApp(ui, dir.FilePath("in"), dir.FilePath("out"));
    EXPECT_EQ(run.status, -1);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Write1D()");
    EXPECT_EQ(messages[0].text, "Strange data!");
    // The conversion runs on the worker thread, yet the box is owned by the window and shown on
    // the test's own thread.
    EXPECT_NE(messages[0].owner, nullptr);
    EXPECT_EQ(messages[0].thread, std::this_thread::get_id());
    // An incomplete box file never takes the output's place.
    EXPECT_TRUE(run.box.empty());
}

TEST(ConverterApp, OpenFailureHasNoOwnerAndLaterErrorsBelongToTheWindow) {
    platform::PrivateTempFolder dir;
    RecordingUi ui;
    // A missing input yields two messages: the open error, shown before there is a window, and
    // then the failing version-line check in ReadInfo.
    const AppRun run = RunApp(ui, dir.FilePath("missing"), dir.FilePath("out"));
    EXPECT_EQ(run.status, -1);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              "File open error!\nCannot read " + dir.FilePath("missing") + ": No such file or directory");
    EXPECT_EQ(messages[0].owner, nullptr);
    EXPECT_EQ(messages[1].text, "Invalid data header");
    EXPECT_EQ(messages[1].caption, "QDTRead::ReadInfo()");
    EXPECT_NE(messages[1].owner, nullptr);
}

TEST(ConverterApp, ManyRecordsInARow) {
    platform::PrivateTempFolder dir;
    std::string section = kMemoStart;
    for (int i = 0; i < 2000; ++i) section += "\"D\",\" \",\"title\",\"text\"\r\n";
    // The end-of-file byte ends the data after the last record.
    platform_test::WriteAll(dir.FilePath("in"), section + "\x1A");
    RecordingUi ui;
    const AppRun run = RunApp(ui, dir.FilePath("in"), dir.FilePath("out"));
    EXPECT_EQ(run.status, 0);
    std::size_t records = 0;
    // Each record's line starts with "\"D\",", and the values used here cannot contain that text.
    for (std::size_t p = run.box.find("\"D\","); p != std::string::npos; p = run.box.find("\"D\",", p + 1)) ++records;
    EXPECT_EQ(records, 2000u);
}

}  // namespace

}  // namespace repacker
