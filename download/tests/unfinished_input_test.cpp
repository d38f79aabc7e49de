// Unfinished and broken cards and calendars through the real program: whole objects are
// converted, each broken one is named with its line and reason, and nothing is "Unhandled".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_support.hpp"
#include "test_support.hpp"

namespace {

using dltest::MessageLine;
using dltest::ProgramFolder;

// Settings text that turns on the classic rules. The loop writes it into the program folder before
// the run of each case that names it.
const std::string kClassic = "[Convert]\r\nClassic=1\r\n";
// Empty settings text, so the program runs with its defaults. The cases using it expect the
// mending and partial-conversion messages.
const std::string kCurrent = "";

// Appends end after every line, the last one included. The LF case passes "\n" here to show that
// bare LF line ends count as lines too, so the line numbers in messages stay the same.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// A whole four-line event. Its SUMMARY is the name the loop reads back from the data line's text
// field.
std::string Event(const std::string& summary) {
    return Lines({"BEGIN:VEVENT", "SUMMARY:" + summary, "DTSTART:19990604T090000", "END:VEVENT"});
}

// Cards nested deeper than any address book writes, each the value of an AGENT line.
std::string DeepCard() {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "BEGIN:VCARD\r\nAGENT:\r\n";
    text += "N:Deep\r\n";
    for (int i = 0; i < 70; ++i) text += "END:VCARD\r\n";
    return text;
}

// One run of the program. why labels the trace, settings is written before the run, and name is
// the input file's name in the folder and in messages. An empty written list means the run must
// fail with exit code 1 and an exclamation box.
struct DamageCase {
    std::string why;
    std::string settings;
    std::string name;
    std::string content;
    std::vector<std::string> written;  // the names or texts of the data lines written, in order
    std::string message;               // the one message box; an information box when written
};

TEST(UnfinishedInput, WholeObjectsConvertAndEachBrokenOneIsNamed) {
    const std::string card21 = Lines({"BEGIN:VCARD", "VERSION:2.1", "N:Doe;John", "END:VCARD"});
    const std::string card30 = Lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Ann Lee", "END:VCARD"});
    const std::string vcal = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    const std::string ical = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const DamageCase cases[] = {
        {"two vCard 2.1 exports pasted so that END and BEGIN share a line",
         kCurrent,
         "pasted.vcf",
         Lines({"BEGIN:VCARD", "VERSION:2.1", "N:Doe;John", "END:VCARDBEGIN:VCARD", "VERSION:2.1", "N:Roe;Jane",
                "END:VCARD"}),
         {"Roe"},
         "1 contact converted.\nNot converted 1: 1 joined to the next object on one line (line 1)."},
        {"a vCard 3.0 file cut short inside its last card; folded lines count as lines of the file",
         kCurrent,
         "cut.vcf",
         card30 + Lines({"BEGIN:VCARD", "VERSION:3.0", "NOTE:a long", "  note", "FN:Bo Chan"}) + card30 +
             Lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Cy Dee", "TEL:1"}),
         {"Lee", "Lee"},
         "2 contacts converted.\nMended 2: 2 names taken from FN.\nNot converted 2: 1 cut short where the next one "
         "begins (line 5), 1 cut short at the end of the file (line 14)."},
        {"a vCard 4.0 card whose END is missing before the next card begins",
         kCurrent,
         "open.vcf",
         Lines({"BEGIN:VCARD", "VERSION:4.0", "FN:Ann Lee", "BEGIN:VCARD", "VERSION:4.0", "FN:Bo Chan", "END:VCARD"}),
         {"Chan"},
         "1 contact converted.\nMended 1: 1 name taken from FN.\nNot converted 1: 1 cut short where the next one "
         "begins (line 1)."},
        {"a card as the value of AGENT nests: no damage",
         kCurrent,
         "agent.vcf",
         Lines({"BEGIN:VCARD", "VERSION:2.1", "N:Doe;John", "AGENT:", "BEGIN:VCARD", "N:Roe;Jane", "END:VCARD",
                "END:VCARD"}),
         {"Doe", "Roe"},
         "2 contacts converted."},
        {"a quoted-printable escape cut short; LF line ends count like CR LF",
         kCurrent,
         "escape.vcf",
         Lines({"BEGIN:VCARD", "VERSION:2.1", "N:Doe;John", "NOTE;ENCODING=QUOTED-PRINTABLE:caf=C", "END:VCARD"},
               "\n") +
             Lines({"BEGIN:VCARD", "VERSION:2.1", "N:Roe;Jane", "END:VCARD"}, "\n"),
         {"Roe"},
         "1 contact converted.\nNot converted 1: 1 with a quoted-printable escape cut short or broken (line 1)."},
        {"cards nested too deeply, then a whole card",
         kCurrent,
         "deep.vcf",
         DeepCard() + card21,
         {"Doe"},
         "1 contact converted.\nNot converted 1: 1 nested too deeply (line 1)."},
        {"nothing whole: the failure names the file, the line and the reason",
         kCurrent,
         "only.vcf",
         Lines({"BEGIN:VCARD", "VERSION:2.1", "N:Doe;John"}),
         {},
         "Failed in convert of vCard\nonly.vcf: nothing to convert; line 1: cut short at the end of the file\n0 "
         "contacts converted.\nNot converted 1: 1 cut short at the end of the file (line 1)."},
        {"the classic rules still end at the joined line, now with the reason instead of an exception",
         kClassic,
         "pasted.vcf",
         Lines({"BEGIN:VCARD", "N:Doe;John", "END:VCARDBEGIN:VCARD", "N:Roe;Jane", "END:VCARD"}),
         {},
         "Failed in convert of vCard\npasted.vcf: nothing to convert; line 1: without a matching END"},
        {"the classic rules keep failing on a file cut short, and say where",
         kClassic,
         "cut.vcf",
         card21 + Lines({"BEGIN:VCARD", "N:Roe;Jane"}),
         {},
         "Failed in convert of vCard\ncut.vcf: nothing to convert; line 5: cut short at the end of the file"},
        {"a vCalendar 1.0 file cut short inside its last event",
         kCurrent,
         "cut.vcs",
         vcal + Event("a") + Lines({"BEGIN:VEVENT", "SUMMARY:b"}),
         {"a"},
         "1 event converted.\nNot converted 1: 1 cut short at the end of the file (line 7)."},
        {"a vCalendar 1.0 event without END before the next event",
         kCurrent,
         "open.vcs",
         vcal + Event("a") + Lines({"BEGIN:VEVENT", "SUMMARY:b"}) + Event("c") + "END:VCALENDAR\r\n",
         {"a", "c"},
         "2 events converted.\nNot converted 1: 1 cut short where the next one begins (line 7)."},
        {"a vCalendar 1.0 file cut short between events: every event is whole",
         kCurrent,
         "short.vcs",
         vcal + Event("a"),
         {"a"},
         "1 event converted.\n1 calendar cut short at the end of the file (line 1): every whole event in it was "
         "converted."},
        {"a calendar whose events never end: nothing to convert",
         kCurrent,
         "none.vcs",
         vcal + "BEGIN:VEVENT\r\nSUMMARY:a\r\n",
         {},
         "Failed in convert of vCalendar\nnone.vcs: nothing to convert; line 3: cut short at the end of the file\n0 "
         "events converted.\nNot converted 1: 1 cut short at the end of the file (line 3)."},
        {"iCalendar events joined on one line",
         kCurrent,
         "joined.ics",
         ical + Lines({"BEGIN:VEVENT", "SUMMARY:a", "DTSTART:19990604T090000", "END:VEVENTBEGIN:VEVENT", "SUMMARY:b",
                       "DTSTART:19990604T090000", "END:VEVENT", "END:VCALENDAR"}),
         {"b"},
         "1 event converted.\nNot converted 1: 1 joined to the next object on one line (line 3)."},
        {"two iCalendar exports pasted so that the calendars share a line",
         kCurrent,
         "pasted.ics",
         ical + Event("a") + "END:VCALENDARBEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + Event("b") + "END:VCALENDAR\r\n",
         {"a", "b"},
         "2 events converted.\n1 further calendar in the file converted too.\n1 calendar joined to the next object "
         "on one line (line 1): every whole event in it was converted."},
        {"an iCalendar event whose END is missing when the calendar ends",
         kCurrent,
         "outer.ics",
         ical + Event("a") + "BEGIN:VEVENT\r\nSUMMARY:b\r\nEND:VCALENDAR\r\n",
         {"a"},
         "1 event converted.\nNot converted 1: 1 without an END of its own (line 7)."},
        {"a stray END of no open object closes nothing: the events after it convert",
         kCurrent,
         "stray.ics",
         ical + Event("a") + "END:VEVENT\r\n" + Event("b") + "END:VCALENDAR\r\n",
         {"a", "b"},
         "2 events converted."},
        {"an iCalendar event with objects nested too deeply inside",
         kCurrent,
         "deep.ics",
         ical + "BEGIN:VEVENT\r\nSUMMARY:x\r\n" +
             [] {
                 std::string nested;
                 for (int i = 0; i < 70; ++i) nested += "BEGIN:X\r\n";
                 for (int i = 0; i < 70; ++i) nested += "END:X\r\n";
                 return nested;
             }() +
             "END:VEVENT\r\n" + Event("b") + "END:VCALENDAR\r\n",
         {"b"},
         "1 event converted.\nNot converted 1: 1 nested too deeply (line 3)."},
    };
    // One folder serves every case. Its settings and output are replaced before each run so that
    // no case sees another's result.
    ProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The settings are written even when empty, so the classic setting of one case cannot
        // carry over to a later current-rules case.
        folder.WriteSettings(c.settings);
        const std::string input = folder.Path(c.name);
        const std::string output = folder.Path("out.qdt");
        platform_test::WriteAll(input, c.content);
        // Deleting out.qdt first means a failed run cannot leave the previous case's data lines
        // behind to be read back as this case's.
        platform::DeleteFile(output);
        const dltest::ProgramRun run = folder.Run({"-o", output, input});
        // Exit code 0 is expected exactly when some object was written, and 1 when nothing was.
        const bool written = !c.written.empty();
        EXPECT_EQ(run.exitCode, written ? 0 : 1);
        // Exactly one message box per run, titled Downloader. It is an information box when
        // something was written and an exclamation box otherwise.
        EXPECT_EQ(run.messages, std::vector<std::string>{
                                    MessageLine("Downloader", c.message, written ? "information" : "exclamation")});
        // No transcript line may contain Unhandled, so every broken input must end in a reported
        // reason.
        EXPECT_EQ(run.transcript.end(),
                  std::find_if(run.transcript.begin(), run.transcript.end(),
                               [](const std::string& line) { return line.find("Unhandled") != std::string::npos; }));
        // A run must leave no temporary files behind, whether it succeeds or fails.
        EXPECT_TRUE(run.leftInTemp.empty());
        const std::string qdt = platform_test::ReadAll(output);
        std::vector<std::string> names;
        // The data type section tells contacts from schedules. Contact data lines hold the last
        // name in field 2, after the D marker and the attribute; schedule lines hold the text in
        // field 5, the DESCRIPTION column.
        const bool contacts = qdt.find("CONTACTS") != std::string::npos;
        for (const auto& fields : dltest::DataRecords(qdt)) {
            ASSERT_GT(fields.size(), 5u);
            std::string text = fields[contacts ? 2 : 5];
            // Event text follows its summary with the 0x1F separator, so cutting at the first one
            // leaves the SUMMARY value: "a\x1F" gives "a".
            if (!contacts) text = text.substr(0, text.find('\x1F'));
            names.push_back(text);
        }
        // The names must appear in the order their whole objects stand in the input, with the
        // broken ones left out.
        EXPECT_EQ(names, c.written);
    }
}

}  // namespace
