// porter --check: what a Load would shorten, clean or skip per record, the memory it needs,
// its JSON and its exit statuses, without a port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_test/support.hpp"
#include "porter_run.hpp"
#include "simkit/json.hpp"

using porter_test::PorterResult;
using porter_test::PorterRunner;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A QDT file of one application: the header lines of its data section, then the data lines.
// The first data line is line 16 of the file.
std::string Qdt(const std::string& type, const std::string& letter, const std::string& items, const std::string& titles,
                const std::vector<std::string>& lines) {
    std::string text = "<VELTA QDT DATA>\r\n<DATA TYPE>\r\n" + type +
                       "\r\n</DATA TYPE>\r\n<TITLE>\r\nList\r\n</TITLE>\r\n<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n"
                       "<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"" +
                       letter + "\",\" \"\r\n\"I\",\"ATTR\"," + items + ",\"QMEM\"\r\n\"T\",\"ATTRIBUTE\"," + titles +
                       ",\"QMemo\"\r\n";
    // Each data line is written as given, so a test can pass a line with fewer fields than the
    // item line.
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "</DATA>\r\n";
}

// OFCE is titled COMPANY and RMRK is titled NOTES; the reports name the fields by these titles.
std::string Contacts(const std::vector<std::string>& lines) {
    return Qdt("CONTACTS", "A", "\"NAME\",\"NAM2\",\"OFCE\",\"RMRK\"",
               "\"LAST NAME\",\"FIRST NAME\",\"COMPANY\",\"NOTES\"", lines);
}

std::string Schedule(const std::vector<std::string>& lines) {
    return Qdt("SCHEDULE", "D", "\"TIM1\",\"TIM2\",\"MEM1\"", "\"START TIME\",\"END TIME\",\"DESCRIPTION\"", lines);
}

std::string Memo(const std::vector<std::string>& lines) {
    return Qdt("MEMO", "M", "\"TTL1\",\"MEM1\"", "\"TITLE\",\"MEMO\"", lines);
}

const std::string kContact = "\"D\",\" \",\"Doe\",\"John\",\"\",\"\",";
const std::string kEvent = "\"D\",\" \",\"202401021000  \",\"202401021100  \",\"Meeting\",";

// Each loss the record conversion causes, in a file whose other records load as they are.
TEST(PorterCheck, ListsWhatALoadWouldChange) {
    // 3000 characters is over the 2048-character text limit that the first case expects to be
    // reported.
    const std::string longName(3000, 'n');
    const struct {
        const char* why;
        std::string file;
        long long line;
        const char* object;
        const char* kind;
        const char* field;
        const char* detail;
    } cases[] = {
        {"a name over the record's text limit",
         Contacts({kContact, "\"D\",\" \",\"" + longName + "\",\"\",\"\",\"\","}), 17, "", "shortened", "NAME",
         "at most 2048 characters"},
        {"a field the RV record has no place for", Contacts({kContact, "\"D\",\" \",\"Roe\",\"\",\"Acme\",\"\","}), 17,
         "Roe", "skipped", "COMPANY", "no such field"},
        {"control characters in a text", Schedule({kEvent, "\"D\",\" \",\"202401021000  \",\"\",\"a\x01z\","}), 17,
         "az", "cleaned", "DESCRIPTION", "control characters"},
        {"an end on a later day", Schedule({kEvent, "\"D\",\" \",\"202401021000  \",\"202401031100  \",\"Trip\","}), 17,
         "Trip", "skipped", "END TIME", "later day"},
        {"an invalid date ends the Load",
         Schedule({kEvent, "\"D\",\" \",\"202402301000  \",\"\",\"Bad\",", kEvent, kEvent}), 17, "Bad", "skipped",
         "START TIME", "stops here, and the 2 records after it"},
        {"a line that does not fit the item line", Schedule({kEvent, "\"D\",\" \",\"202401021000  \","}), 17, "",
         "skipped", "", "do not match the item line"},
        {"a memo title that fills the record leaves no room for the memo",
         Memo({"\"D\",\" \",\"" + longName + "\",\"text\","}), 16, "", "shortened", "TITLE", "956 bytes left out"},
    };
    // Each case writes its own file and expects exactly one reported change: its line, record,
    // field and kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PorterRunner runner;
        const std::string path = runner.Scratch("file.qdt");
        platform_test::WriteAll(path, c.file);
        const PorterResult result = runner.Run({"--check", "--json", path});
        // Status 1 means the Load would change something. A clean file gives 0 and a usage mistake
        // gives 2.
        EXPECT_EQ(result.exitCode, 1) << result.errors;
        const simkit::Json report = simkit::Json::Parse(result.output);
        ASSERT_EQ(report["objects"].size(), 1u) << result.output;
        const simkit::Json& entry = report["objects"][0];
        EXPECT_EQ(entry["line"].AsInt(), c.line);
        // An empty object skips the record-name check. These are the cases whose record is the
        // long-name record or does not fit the item line.
        if (*c.object != '\0') {
            EXPECT_EQ(entry["object"].AsString(), c.object);
        }
        EXPECT_EQ(entry["kind"].AsString(), c.kind);
        EXPECT_EQ(entry["field"].AsString(), c.field);
        EXPECT_TRUE(Contains(entry["detail"].AsString(), c.detail)) << entry["detail"].AsString();
        // Totals are keyed by kind, and each file holds exactly one change.
        EXPECT_EQ(report["totals"][c.kind].AsInt(), 1);
    }
}

// A file that loads as it is: 0, the records and the memory as the form shows it.
TEST(PorterCheck, CleanFileGivesZero) {
    PorterRunner runner;
    const std::string path = runner.Scratch("dates.qdt");
    // ScheduleQdt gives one record that loads unchanged, as the expected totals "records 1, loaded
    // 1" show.
    platform_test::WriteAll(path, porter_test::ScheduleQdt());
    PorterResult result = runner.Run({"--check", path});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The text form ends with the memory line, whose "< 1" also appears as the JSON kilobytes
    // string, not as a number.
    EXPECT_EQ(result.output, path +
                                 ":\nEverything is loaded as it is.\nTotals: records 1, loaded 1.\n"
                                 "Organizer Memory Required (KB): < 1\n");
    result = runner.Run({"--check", "--json", path});
    EXPECT_EQ(result.exitCode, 0);
    const simkit::Json report = simkit::Json::Parse(result.output);
    EXPECT_EQ(report["objects"].size(), 0u);
    EXPECT_EQ(report["totals"]["loaded"].AsInt(), 1);
    EXPECT_EQ(report["memory"]["kilobytes"].AsString(), "< 1");
}

// The text form names the line, the record, the field and the limit.
TEST(PorterCheck, TextNamesLineRecordAndLimit) {
    PorterRunner runner;
    const std::string path = runner.Scratch("list.qdt");
    // The second record is reported as "Roe, Rick", built from the last and first names. Its notes
    // have no RV field.
    platform_test::WriteAll(path, Contacts({kContact, "\"D\",\" \",\"Roe\",\"Rick\",\"\",\"Call back\","}));
    const PorterResult result = runner.Run({"--check", path});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(
        Contains(result.output, "line 17 \"Roe, Rick\": skipped NOTES: an RV organizer's record has no such field\n"))
        << result.output;
    // The record still loads without the skipped field, so loaded stays at 2 while skipped counts
    // 1.
    EXPECT_TRUE(Contains(result.output, "Totals: records 2, loaded 2, skipped 1.\n")) << result.output;
}

// Usage mistakes give 2 before any file is read; a file that is no QDT file gives 1 and says why.
TEST(PorterCheck, UsageAndUnreadableFiles) {
    PorterRunner runner;
    const std::string path = runner.Scratch("dates.qdt");
    platform_test::WriteAll(path, porter_test::ScheduleQdt());
    platform_test::WriteAll(runner.Scratch("text.qdt"), "not a QDT file\r\n");
    const struct {
        const char* why;
        std::vector<std::string> args;
        int status;
        const char* inErrors;
    } cases[] = {
        {"--json without --check", {"--json", path}, 2, "--json goes only with --check"},
        {"--check with --load", {"--check", "--load", path}, 2, "--check opens no port"},
        {"--check with --port", {"--check", "--port", "COM2", path}, 2, "--check opens no port"},
        {"--check without a file", {"--check"}, 2, "--check needs a QDT file"},
        {"--check with --record", {"--check", "--record", runner.Scratch("s.txt"), path}, 2, "--check opens no port"},
        {"--record without a file name", {"--record"}, 2, "--record needs a file name"},
        {"a recording into a folder that is not there: the file and the reason, before any port",
         {"--record", runner.Scratch("no-folder") + "/s.txt", "--load", path},
         1,
         "/s.txt: the recording cannot be written (No such file or directory)"},
        {"no QDT file: the reason follows",
         {"--check", runner.Scratch("text.qdt")},
         1,
         "is not a QDT file: line 1: expected <VELTA QDT DATA>"},
        {"no file at all", {"--check", runner.Scratch("none.qdt")}, 1, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const PorterResult result = runner.Run(c.args);
        EXPECT_EQ(result.exitCode, c.status);
        // In every case nothing is written to standard output; the message goes to standard error
        // only.
        EXPECT_TRUE(result.output.empty()) << result.output;
        EXPECT_TRUE(Contains(result.errors, c.inErrors)) << result.errors;
    }
}

}  // namespace
