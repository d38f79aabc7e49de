// The reader's line rules, end of data and failures, run step by step as the worker does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qdt_read.hpp"
#include "recording_ui.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace repacker {

namespace {

// The only version line accepted. The failure cases show that a different case, a trailing blank,
// or LF without CR all give "Invalid data header".
const std::string kVersion = "Velta Download Data V1.0\r\n";
const std::string kMemoHeader =
    "\"C\",\"M\",\" \"\r\n"
    "\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
    "\"T\",\"A\",\"B\",\"C\"\r\n";
const std::string kRecord1 = "\"D\",\" \",\"One\",\"first\"\r\n";
const std::string kRecord2 = "\"D\",\" \",\"Two\",\"second\"\r\n";

// Everything one conversion produced, gathered once the reader has been destroyed.
struct RunResult {
    bool completed = false;                                     // the last step returned 0
    std::vector<std::pair<std::string, std::string>> messages;  // caption, text
    // The whole contents of the output file after the run.
    std::string box;
};

// Runs one conversion as the worker does. It writes the section to a private temp file, calls Step
// until it returns 0, and treats QDTRead::Abort as a stopped run that is not completed.
RunResult Convert(const std::string& section) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("in"), section);
    RecordingUi ui;
    RunResult result;
    {
        // The reader lives in its own block, so it is destroyed before the messages are read and
        // the box file is read back.
        QDTRead reader(dir.FilePath("in"), dir.FilePath("out"), 13, ui);
        try {
            while (reader.Step() != 0) {}
            result.completed = true;
        } catch (const QDTRead::Abort&) {}
    }
    for (const ShownMessage& m : ui.Messages()) {
        // Messages from the reader must carry no owner window.
        EXPECT_EQ(m.owner, nullptr);
        result.messages.emplace_back(m.caption, m.text);
    }
    result.box = platform_test::ReadAll(dir.FilePath("out"));
    return result;
}

// Converts a section that must succeed without any message and returns its box file, so two inputs
// can be compared byte for byte.
std::string BoxOf(const std::string& section) {
    const RunResult result = Convert(section);
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.messages.empty());
    return result.box;
}

// Each variant must give exactly the box file of its plain form.
TEST(QDTRead, LineVariantsGiveTheBoxOfThePlainSection) {
    // plain and firstOnly are the reference inputs. Each variant is checked as giving the same box
    // as one of them, so these cases test equivalences rather than fixed bytes.
    const std::string plain = kVersion + kMemoHeader + kRecord1 + kRecord2 + "\x1A";
    const std::string firstOnly = kVersion + kMemoHeader + kRecord1 + "\x1A";
    const struct {
        const char* what;
        std::string variant;
        std::string plainForm;
    } cases[] = {
        {"blank lines before the version line", "\r\n\r\n \t\n" + plain, plain},
        {"blank lines between data lines",
         kVersion + kMemoHeader + "\r\n" + kRecord1 + "\r\n\n  \r\n" + kRecord2 + "\x1A", plain},
        {"lines ended by LF alone",
         kVersion + kMemoHeader + "\"D\",\" \",\"One\",\"first\"\n\"D\",\" \",\"Two\",\"second\"\n\x1A", plain},
        {"blank line before the application line", kVersion + "\r\n" + kMemoHeader + kRecord1 + kRecord2 + "\x1A",
         plain},
        {"</DATA> ends the data", kVersion + kMemoHeader + kRecord1 + "</DATA>\r\n" + kRecord2, firstOnly},
        {"</DATA> quoted", kVersion + kMemoHeader + kRecord1 + "\"</DATA>\"\r\n" + kRecord2, firstOnly},
        {"no end byte", kVersion + kMemoHeader + kRecord1 + kRecord2, plain},
        {"last line without its line end", kVersion + kMemoHeader + kRecord1 + "\"D\",\" \",\"Two\",\"second\"", plain},
        {"bytes after the end byte are not read", plain + "\"D\",\"x\"\r\n", plain},
        {"end byte on a line of its own", kVersion + kMemoHeader + kRecord1 + kRecord2 + "\x1A\r\n" + kRecord1, plain},
        {"a missing ATTR column still gives its fixed byte",
         kVersion + "\"C\",\"M\",\" \"\r\n\"I\",\"TTL1\",\"MEM1\"\r\n\"T\",\"B\",\"C\"\r\n"
                    "\"D\",\"One\",\"first\"\r\n\"D\",\"Two\",\"second\"\r\n\x1A",
         plain},
        {"tags are matched exactly: a lower-case tag is not the column",
         kVersion + "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\",\"date\"\r\n"
                    "\"T\",\"A\",\"B\",\"C\",\"D\"\r\n"
                    "\"D\",\" \",\"One\",\"first\",\"20000101      \"\r\n"
                    "\"D\",\" \",\"Two\",\"second\",\"20000101      \"\r\n\x1A",
         plain},
        {"a kind letter other than D is not checked",
         kVersion + kMemoHeader + kRecord1 + "\"d\",\" \",\"Two\",\"second\"\r\n\x1A", plain},
    };
    // Each side of the comparison is a full run in its own temp folder.
    for (const auto& c : cases) EXPECT_EQ(BoxOf(c.variant), BoxOf(c.plainForm)) << c.what;
}

// Every failure must show exactly one message and leave the run not completed. The caption names
// the stage: header problems come from QDTRead::ReadInfo() and data-line problems from Write1D().
TEST(QDTRead, FailuresShowTheirMessageAndStop) {
    const std::string readInfo = "QDTRead::ReadInfo()";
    const std::string memoStart = kVersion + kMemoHeader;
    // 70000 bytes is more than the int16_t Size of an item can count, which is at most 32767.
    const std::string longText(70000, 'x');
    const struct {
        const char* what;
        std::string section;
        std::string caption;
        std::string text;
    } cases[] = {
        {"empty file", "", readInfo, "Invalid data header"},
        {"other case", "velta download data v1.0\r\n" + kMemoHeader, readInfo, "Invalid data header"},
        {"trailing blank", "Velta Download Data V1.0 \r\n" + kMemoHeader, readInfo, "Invalid data header"},
        {"version line without CR", "Velta Download Data V1.0\n" + kMemoHeader, readInfo, "Invalid data header"},
        {"version line only", "Velta Download Data V1.0\r", readInfo, "Invalid appli header"},
        {"two application fields", kVersion + "\"C\",\"M\"\r\n", readInfo, "Invalid appli header"},
        {"four application fields", kVersion + "\"C\",\"M\",\" \",\"\"\r\n", readInfo, "Invalid appli header"},
        {"malformed application line", kVersion + "\"C\",\"M\"x,\" \"\r\n", readInfo, "Invalid appli header"},
        {"no application line", kVersion, readInfo, "Invalid appli header"},
        {"unknown letter", kVersion + "\"C\",\"X\",\" \"\r\n\"I\",\"ATTR\"\r\n\"T\",\"A\"\r\n", readInfo,
         "Unsupported appli ID : X"},
        {"lower-case letter", kVersion + "\"C\",\"m\",\" \"\r\n\"I\",\"ATTR\"\r\n\"T\",\"A\"\r\n", readInfo,
         "Unsupported appli ID : m"},
        {"bare letter", kVersion + "\"C\",M,\" \"\r\n\"I\",\"ATTR\"\r\n\"T\",\"A\"\r\n", readInfo,
         "Unsupported appli ID : "},
        {"malformed item line", kVersion + "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\"x,\"TTL1\"\r\n\"T\",\"A\"\r\n", readInfo,
         "Invalid item header"},
        {"data line of one field", memoStart + "x\r\n", "Write1D()", "Strange data!"},
        {"quoted single field", memoStart + "\"x\"\r\n", "Write1D()", "Strange data!"},
        {"too few fields", memoStart + kRecord1 + "\"D\",\" \",\"Two\"\r\n", "Write1D()",
         "Too few fields in data line!"},
        {"text too long", memoStart + "\"D\",\" \",\"t\",\"" + longText + "\"\r\n", "Write1D()", "Data too long!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = Convert(c.section);
        EXPECT_FALSE(result.completed);
        // ASSERT rather than EXPECT, so messages[0] is never read from an empty vector.
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].first, c.caption);
        EXPECT_EQ(result.messages[0].second, c.text);
    }
}

// The T line here is malformed, yet the box equals the one from the well-formed head, so title
// content never reaches the output.
TEST(QDTRead, TitleLineIsNotParsed) {
    const std::string section = kVersion +
                                "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
                                "\"T\",\"bad\"x\r\n" +
                                kRecord1 + "\x1A";
    EXPECT_EQ(BoxOf(section), BoxOf(kVersion + kMemoHeader + kRecord1 + "\x1A"));
}

// With an input that is missing or is a directory, the first Step shows two messages and then
// throws Abort. The first is the open error naming the file and the system's reason; the second is
// the header check failing on no data.
TEST(QDTRead, MissingInputIsReportedThenTheHeaderCheckFails) {
    platform::PrivateTempFolder dir;
    std::filesystem::create_directory(dir.FilePath("folder"));
    // The words stay; the file and the system's reason follow.
    const struct {
        const char* input;
        const char* why;
    } cases[] = {{"missing", "No such file or directory"}, {"folder", "it is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        RecordingUi ui;
        QDTRead reader(dir.FilePath(c.input), dir.FilePath("out"), 13, ui);
        // The whole failure happens in the first Step, before any progress value is returned.
        EXPECT_THROW(reader.Step(), QDTRead::Abort);
        const auto messages = ui.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].caption, "QDTRead");
        EXPECT_EQ(messages[0].text, "File open error!\nCannot read " + dir.FilePath(c.input) + ": " + c.why);
        EXPECT_EQ(messages[1].text, "Invalid data header");
    }
}

// Step returns 1 and then 2 while reading the header and the record, so the missing output folder
// is only reported on the third Step. That message is the only one shown.
TEST(QDTRead, MissingOutputReadsEverythingAndFailsAtTheEnd) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("in"), kVersion + kMemoHeader + kRecord1 + "\x1A");
    RecordingUi ui;
    QDTRead reader(dir.FilePath("in"), dir.Path() + "/no-such-folder/out", 13, ui);
    EXPECT_EQ(reader.Step(), 1);
    EXPECT_EQ(reader.Step(), 2);
    EXPECT_THROW(reader.Step(), QDTRead::Abort);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "QDTRead");
    EXPECT_EQ(messages[0].text,
              "File open error!\nCannot write " + dir.Path() + "/no-such-folder/out: No such file or directory");
}

// The bad data line is still reported, as the second of two messages, even though the output
// folder does not exist.
TEST(QDTRead, MissingOutputStillReportsDataErrors) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("in"), kVersion + kMemoHeader + "x\r\n");
    RecordingUi ui;
    QDTRead reader(dir.FilePath("in"), dir.Path() + "/no-such-folder/out", 13, ui);
    EXPECT_EQ(reader.Step(), 1);
    EXPECT_THROW(reader.Step(), QDTRead::Abort);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Strange data!");
}

// The output name reaches the input through sub/.., so the check must compare the files themselves
// rather than their spelling. The input must survive byte for byte.
TEST(QDTRead, OutputNamingTheInputIsRefusedAndTheInputKept) {
    platform::PrivateTempFolder dir;
    const std::string section = kVersion + kMemoHeader + kRecord1 + "\x1A";
    platform_test::WriteAll(dir.FilePath("in"), section);
    // The folder is there, so that the other name leads to the input itself.
    std::filesystem::create_directory(dir.FilePath("sub"));
    RecordingUi ui;
    {
        QDTRead reader(dir.FilePath("in"), dir.Path() + "/sub/../in", 13, ui);
        EXPECT_EQ(reader.Step(), 1);
        EXPECT_EQ(reader.Step(), 2);
        EXPECT_THROW(reader.Step(), QDTRead::Abort);
    }
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "File open error!\n" + dir.Path() + "/sub/../in is the input file");
    EXPECT_EQ(platform_test::ReadAll(dir.FilePath("in")), section);
}

// The existing file is longer than the new box, yet none of its 5000 'z' bytes may remain. With no
// data lines, Step returns 1 and then 0.
TEST(QDTRead, ExistingOutputIsReplaced) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("out"), std::string(5000, 'z'));
    platform_test::WriteAll(dir.FilePath("in"), kVersion + kMemoHeader + "\x1A");
    RecordingUi ui;
    {
        QDTRead reader(dir.FilePath("in"), dir.FilePath("out"), 13, ui);
        EXPECT_EQ(reader.Step(), 1);
        EXPECT_EQ(reader.Step(), 0);
    }
    const std::string box = platform_test::ReadAll(dir.FilePath("out"));
    EXPECT_EQ(box.find('z'), std::string::npos);
    EXPECT_EQ(box.back(), '\x1A');
}

TEST(QDTRead, WriteFailureIsReported) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("in"), kVersion + kMemoHeader + kRecord1 + "\x1A");
    RecordingUi ui;
    // /dev/full can be opened, but every write to it fails with ENOSPC, so the failure is reported
    // by the write path rather than by the open.
    QDTRead reader(dir.FilePath("in"), "/dev/full", 13, ui);
    bool aborted = false;
    try {
        while (reader.Step() != 0) {}
    } catch (const QDTRead::Abort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].caption, "QDTRead");
    EXPECT_EQ(ui.Messages()[0].text, "File write error!\nCannot write /dev/full: No space left on device");
}

// 300 records push the record number above one byte. This checks that data lines are counted and
// that the number is written high byte first.
TEST(QDTRead, RecordNumbersCountDataLines) {
    std::string section = kVersion + kMemoHeader;
    for (int i = 0; i < 300; ++i) section += kRecord1;
    const std::string box = BoxOf(section + "\x1A");
    // The record number of the last D line sits 8 bytes after its "D",.
    const std::size_t last = box.rfind("\"D\",");
    ASSERT_NE(last, std::string::npos);
    // 300 is 0x012C, so the two bytes must be 0x01 and 0x2C.
    EXPECT_EQ(static_cast<unsigned char>(box[last + 8]), 300 >> 8);
    EXPECT_EQ(static_cast<unsigned char>(box[last + 9]), 300 & 0xFF);
}

}  // namespace

}  // namespace repacker
