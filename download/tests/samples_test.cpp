// Every sample file of other programs through the real download program: each either converts
// into a QDT file that the downloader's own readers accept, or fails with its message.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_support.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "test_support.hpp"

namespace {

// One expected outcome of the real program on a sample file under the classic rules: either a QDT
// file of a given type and record count, or a failure whose message must match exactly.
struct Sample {
    std::string file;
    const char* dataType;  // null: the conversion fails with message
    // Checked twice: against the count the downloader's section reader reports and against the
    // records the test helper finds in the received text.
    size_t dataLines;
    // Compared only when dataType is null; it becomes the text of the single Downloader message
    // line.
    std::string message;
    // Used only in the SCOPED_TRACE label, so a failing check names what the file exercises.
    std::string why;
};

const std::string kCardFailed = "Failed in convert of vCard";
const std::string kCalendarFailed = "Failed in convert of vCalendar";
// Shared by both tables: the classic table expects it alone, while the current table appends the
// conversion summary after it.
const std::string kOnlyTasks = kCalendarFailed + "\nThe calendar holds only tasks, and the organizer has no tasks.";

// Paths are relative to DOWNLOAD_SAMPLES. A file can fail here and convert under the current
// rules: gammu-v30-01.vcf has no N, so the classic run fails with nothing to convert, while the
// current table expects one contact with its name taken from ORG.
const Sample kSamples[] = {
    {"vcard/androidvcard-v30-01.vcf", "CONTACTS", 1, "", "quoted comma-separated TYPE list"},
    {"vcard/eds-v21-01.vcf", "CONTACTS", 1, "", "bare QUOTED-PRINTABLE word"},
    {"vcard/ezvcard-v21-01.vcf", "CONTACTS", 4, "", "6 cards, 2 without N are skipped"},
    {"vcard/ezvcard-v30-01.vcf", "CONTACTS", 1, "", "grouped item1. properties"},
    {"vcard/fkvcards-v21-01.vcf", "CONTACTS", 1, "", "long QP NOTE with soft breaks"},
    {"vcard/fkvcards-v40-01.vcf", "CONTACTS", 2, "", "two 4.0 cards"},
    {"vcard/funambol-v21-01.vcf", "CONTACTS", 16, "", "16 cards, photos, 7 KB NOTE"},
    {"vcard/funambol-v21-02.vcf", "CONTACTS", 1, "", "many empty values"},
    {"vcard/funambol-v21-03.vcf", "CONTACTS", 1, "", "ORG of three parts, PO box"},
    {"vcard/gammu-malformed-01.vcf", "CONTACTS", 1, "", "3.0 folding inside a 2.1 card"},
    {"vcard/gammu-v21-01.vcf", "CONTACTS", 1, "", "QP escape split by a soft break"},
    {"vcard/gammu-v21-02.vcf", "CONTACTS", 1, "", "bare type words"},
    {"vcard/gammu-v21-03.vcf", "CONTACTS", 1, "", "CHARSET stops the parameters"},
    {"vcard/gammu-v21-04.vcf", "CONTACTS", 1, "", "folded Base64 photo"},
    {"vcard/gammu-v30-01.vcf", nullptr, 0, kCardFailed + "\ngammu-v30-01.vcf: nothing to convert",
     "no N: no contact to write"},
    {"vcard/gammu-v30-02.vcf", "CONTACTS", 1, "", "raw UTF-8, TYPE lists"},
    {"vcard/gnokii-v30-01.vcf", "CONTACTS", 1, "", "fields at their longest"},
    {"vcard/libical-v30-01.vcf", "CONTACTS", 3, "", "three cards"},
    {"vcard/libical-v40-01.vcf", "CONTACTS", 1, "", "second card has no N"},
    {"vcard/opensync-malformed-01.vcf", "CONTACTS", 1, "", "N not structured"},
    {"vcard/opensync-v21-01.vcf", "CONTACTS", 1, "", "8BIT, folds inside words"},
    {"vcard/radicale-v21-01.vcf", "CONTACTS", 1, "", "QP URL"},
    {"vcard/syncevo-v30-01.vcf", "CONTACTS", 8, "", "8 cards"},
    {"vcard/vcardlib-v21-01.vcf", "CONTACTS", 1, "", "no final line break"},
    {"vcalendar/biweekly-vcal10-01.vcs", "SCHEDULE", 1, "", "VTODO is not converted"},
    {"vcalendar/funambol-vcal10-01.vcs", "SCHEDULE", 1, "", "only the first VCALENDAR counts"},
    {"vcalendar/gammu-vcal10-01.vcs", "SCHEDULE", 2, "", "23:00 to 22:59 next day: two days"},
    {"vcalendar/gammu-vcal10-02.vcs", "SCHEDULE", 1, "", "lower-case QP hex"},
    {"vcalendar/gammu-vcs-v20-01.vcs", "SCHEDULE", 1, "", "2.0 in a .vcs file"},
    {"vcalendar/libical-vcal10-01.vcs", "SCHEDULE", 4, "", "four events"},
    {"vcalendar/opensync-vcal10-01.vcs", nullptr, 0, kOnlyTasks, "a VTODO only"},
    {"icalendar/gammu-ical20-01.ics", "SCHEDULE", 1, "", "VALARM lines stay with the event"},
    {"icalendar/gammu-ical20-02.ics", nullptr, 0, kOnlyTasks, "a VTODO only"},
    {"icalendar/opensync-ical20-01.ics", "SCHEDULE", 2, "", "all-day DTSTART/DTEND dates"},
    {"icalendar/pyvobject-ical20-01.ics", nullptr, 0, kCalendarFailed + "\npyvobject-ical20-01.ics: nothing to convert",
     "event without any text"},
    {"icalendar/syncevo-ical20-01.ics", "SCHEDULE", 1, "", "only the first of 14 calendars"},
};

// A QDT file the program wrote, as the downloader's own readers see it.
struct ReadBack {
    // Stays false unless the file reads and the section opens; each early return hands back this
    // default with zero lines.
    bool valid = false;
    std::string typeText;
    std::string category;
    size_t dataLines = 0;
};

// Reads the received text the way the downloader would: the file reader parses the header and
// exposes the data, and the section reader, chosen by the file's type code, counts the data lines.
// The result is only as good as both readers agree.
ReadBack ReadWithTheDownloadersReaders(const dltest::ProgramFolder& folder, const std::string& received) {
    // The file reader works from a path, so the text goes to disk first; check.qdt is overwritten
    // on every call.
    platform_test::WriteAll(folder.Path("check.qdt"), received);
    qdt::CQdtFile file(folder.Path("check.qdt"));
    ReadBack result;
    if (!file.Read()) return result;
    qdt::CQdtToRv section;
    const std::string_view data = file.DataBuffer();
    // The data is cut at its first NUL byte; when there is none, find gives npos and substr keeps
    // the whole buffer.
    if (!section.Open(file.TypeCode(), data.substr(0, data.find('\0')))) return result;
    // Aggregate order is valid, typeText, category, dataLines, matching the member order above.
    return {true, file.TypeText(), file.Category(), section.DataLineCount()};
}

// The classic rules, as earlier versions converted.
TEST(Samples, EachConvertsToAReadableQdtFileOrFailsWithItsMessage) {
    dltest::ProgramFolder folder;
    // Settings are written once and the same folder serves every sample run below.
    folder.WriteSettings();
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.file + " (" + sample.why + ")");
        // One program run per sample, with the sample's full path as its only argument.
        const dltest::ProgramRun run = folder.Run({std::string(DOWNLOAD_SAMPLES) + "/" + sample.file});
        // Checked before the branch, so neither a failing nor a converting run may leave files in
        // the temp folder.
        EXPECT_TRUE(run.leftInTemp.empty());
        // Failure case: exit code 1, exactly one message line, and no porter call at all, so no
        // QDT text exists to read back.
        if (sample.dataType == nullptr) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.messages, std::vector<std::string>{dltest::MessageLine("Downloader", sample.message)});
            EXPECT_FALSE(run.porterArguments.has_value());
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.messages.empty());
        // ASSERT ends the whole test, not just this sample, because everything after it works on
        // run.received.
        ASSERT_TRUE(run.porterArguments.has_value());
        dltest::CrLfLines(run.received);
        const ReadBack qdt = ReadWithTheDownloadersReaders(folder, run.received);
        ASSERT_TRUE(qdt.valid);
        EXPECT_EQ(qdt.typeText, sample.dataType);
        // Both counts must equal the table's figure, so a record the section reader misses or
        // invents shows up as a mismatch here or on the next line.
        EXPECT_EQ(qdt.dataLines, sample.dataLines);
        EXPECT_EQ(dltest::DataRecords(run.received).size(), sample.dataLines);
    }
}

// A category shaped like a header tag must come back as the category, with every record
// after it: a reader that took it for a tag would end the header and lose them all.
TEST(Samples, ACategoryShapedLikeATagReadsBackWithEveryRecord) {
    dltest::ProgramFolder folder;
    folder.WriteSettings();
    // Two category values that look like QDT header tags, one opening and one closing, each
    // followed by records that must survive.
    const struct {
        const char* name;
        std::string text;
        const char* category;
        // Two for the calendar with two events, one for the card.
        size_t dataLines;
    } cases[] = {
        {"tag.vcs",
         "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nCATEGORIES:<DATA TYPE>\r\n"
         "BEGIN:VEVENT\r\nDTSTART:19990604T100000\r\nSUMMARY:one\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nDTSTART:19990605T100000\r\nSUMMARY:two\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "<DATA TYPE>", 2},
        {"tag.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:A;B\r\nCATEGORIES:</CATEGORY>\r\nEND:VCARD\r\n", "</CATEGORY>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is written into the program folder and run from there, so these cases need no
        // sample directory.
        platform_test::WriteAll(folder.Path(c.name), c.text);
        const dltest::ProgramRun run = folder.Run({folder.Path(c.name)});
        ASSERT_EQ(run.exitCode, 0);
        dltest::CrLfLines(run.received);
        const ReadBack qdt = ReadWithTheDownloadersReaders(folder, run.received);
        ASSERT_TRUE(qdt.valid);
        // Compared exactly, angle brackets included; a reader that treated the value as a tag
        // would fail here or on the line count.
        EXPECT_EQ(qdt.category, c.category);
        EXPECT_EQ(qdt.dataLines, c.dataLines);
    }
}

}  // namespace

namespace {

// What one converted record must hold: contact fields by item tag, or for events "start",
// "end", "alarm" and "text" (the text up to its first line break).
using Record = std::map<std::string, std::string>;

// One expected outcome under the current rules. Each Record lists only the fields worth checking;
// other fields of the converted record are not compared, except that none may hold UTF-8.
struct CurrentSample {
    std::string file;
    std::vector<Record> records;        // empty: the conversion fails, with the message below
    std::string message;                // the summary (or the failure's box)
    // Placed before the file path in the program's arguments; samples with repeating events set it
    // so the loaded occurrences are fixed.
    std::vector<std::string> window{};  // --from and --to for repeating events; empty: none given
};

// Field order of a contact record from its third field on: kTags[i] names field i + 2.
const std::string kTags[] = {"NAME", "NAM2", "OFCE", "PSTN", "TEL2", "FAX2", "TEL1", "CPS1", "PGR1", "TEL4",
                             "IDN1", "IDN2", "IDN3", "IDN4", "STR2", "CTY2", "ADR2", "ZIP2", "CRY2", "STR1",
                             "CTY1", "ADR1", "ZIPC", "CRY1", "ADF1", "ADF2", "RMRK", "CGR1"};

// Maps a record's fields to names. For contacts the loop stops at whichever runs out first, so a
// record of five fields yields only NAME, NAM2 and OFCE. Event records need at least six fields;
// shorter ones give an empty Record, on which a later at() throws.
Record AsRecord(const std::vector<std::string>& fields, bool contacts) {
    Record record;
    if (contacts) {
        for (size_t i = 0; i < std::size(kTags) && i + 2 < fields.size(); ++i) record[kTags[i]] = fields[i + 2];
    } else if (fields.size() >= 6) {
        record["start"] = fields[2];
        record["end"] = fields[3];
        record["alarm"] = fields[4];
        // The text ends at the first 0x1F, the byte the records use between lines: "a\x1Fb" gives
        // "a", and text without one is kept whole.
        record["text"] = fields[5].substr(0, fields[5].find('\x1F'));
    }
    return record;
}

// Times are padded to 14 characters: "200210282300  " is twelve digits and two spaces, a date-only
// "20050101      " eight digits and six spaces. Because alarm defaults to empty and is always set,
// every event without an alarm is checked to have an empty alarm field.
Record Event(const std::string& start, const std::string& end, const std::string& text, const std::string& alarm = "") {
    return {{"start", start}, {"end", end}, {"text", text}, {"alarm", alarm}};
}

// True when the text holds a UTF-8 sequence of two or more bytes: text that was not recoded.
bool HoldsUtf8(const std::string& text) {
    // Stops one byte before the end so text[i + 1] is always in range; a lone lead byte at the
    // very end is not counted.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        // A lead byte from 0xC2 to 0xF4 followed by a continuation byte 10xxxxxx: UTF-8 "ö" is C3
        // B6 and matches, while Windows-1252 "ö" is the single byte F6, outside the lead range.
        if (lead >= 0xC2 && lead <= 0xF4 && (next & 0xC0) == 0x80) return true;
    }
    return false;
}

// Paths are relative to DOWNLOAD_SHARED_SAMPLES and the expected text is in Windows-1252. The
// syncevo calendar appears twice: a window of 2006-04-06 and one of 2008-04-13 load different
// occurrences, so the records and the summary differ.
const CurrentSample kCurrentSamples[] = {
    {"vcard/androidvcard-v30-01.vcf", {{{"NAME", "F"}, {"NAM2", "G"}, {"TEL1", ""}}}, "1 contact converted."},
    {"vcard/ezvcard-v30-01.vcf",
     {{{"NAME", "Dartmouth"},
       {"NAM2", "Greg"},
       {"TEL1", "555 555 2222"},
       {"CPS1", "555 555 1111"},
       {"STR2", "321 Custom St"},
       {"CTY2", "Custom City"},
       {"ADF1", "1960-09-10"}}},
     "1 contact converted.\nMended 2: 1 CELL number as MOBILE#, 1 number without a type as HOME#."},
    {"vcard/fkvcards-v40-01.vcf",
     {{{"NAME", "Meuche"}, {"NAM2", "Marina"}, {"OFCE", "KiTa Hohenm\xF6lsen"}, {"TEL2", "034441/ 2 22 67"}},
      {{"NAME", "Mustermann"},
       {"NAM2", "Max"},
       {"PSTN",
        "Gr\xF6"
        "faz"},
       {"CPS1", "Mobil"},
       {"STR2",
        "Gesch\xE4"
        "ftsadresse 32"},
       {"CRY1", "Deutschland"}}},
     "2 contacts converted.\nMended 1: 1 CELL number as MOBILE#."},
    {"vcard/gammu-v30-01.vcf",
     {{{"NAME", "NIB"}, {"NAM2", ""}, {"OFCE", "NIB"}}},
     "1 contact converted.\nMended 1: 1 name taken from ORG."},
    {"vcard/gammu-v30-02.vcf",
     {{{"NAME", "Bod\xF8 likningskontor"},
       {"TEL2", "+4775546800"},
       {"FAX2", "+4775546805"},
       {"CTY2", "Bod\xF8"},
       {"RMRK", "Telefonhenvendelser til saksbehandler: \x1FMan 08:00-15:30, tir-fre 12:00-15:30"}}},
     "1 contact converted."},
    {"vcard/gnokii-v30-01.vcf",
     {{{"ADF1", "20010203T040506"}, {"CPS1", "2234567890123456789012345678901234567890123456789012345678901"}}},
     "1 contact converted.\nMended 1: 1 CELL number as MOBILE#."},
    {"vcard/libical-v30-01.vcf",
     {{{"NAME", "Stenerson"}, {"NAM2", "Derik"}, {"TEL2", "+1-425-936-5522"}},
      {{"NAME", "Ganguly"}, {"NAM2", "Anik"}, {"OFCE", "Open Text Inc."}},
      {{"NAME", "Moskowitz"}, {"NAM2", "Robert"}}},
     "3 contacts converted."},
    {"vcard/libical-v40-01.vcf",
     {{{"NAME", "Perreault"},
       {"NAM2", "Simon"},
       {"TEL1", "+1-418-656-9254;ext=102"},
       {"CPS1", "+1-418-262-6501"},
       {"TEL2", "+1-418-262-6501"},
       {"STR2", "Suite D2-630,2875 Laurier"},
       {"CTY2", "Quebec"}},
      {{"NAME", "Mouse"}, {"NAM2", "Mickey"}}},
     "2 contacts converted.\nMended 3: 1 name taken from FN, 1 CELL number as MOBILE#, 1 number without a type as "
     "HOME#."},
    {"vcard/syncevo-v30-01.vcf",
     {{{"NAME", "parserbug="}},
      {{"NAME", "incomplete"}},
      {{"NAME", "line"}},
      {{"NAME", "colon"}},
      {{"NAME", "marks"}},
      {{"NAME", "name"}},
      {{"NAME", "set"}},
      {{"NAME", "Doe"}, {"NAM2", "John"}, {"TEL1", "home 2"}, {"CPS1", "mobile 3"}, {"FAX2", "businessfax 4"}}},
     "8 contacts converted.\nMended 1: 1 CELL number as MOBILE#."},
    // Times in Europe/Berlin.
    {"icalendar/gammu-ical20-01.ics",
     {Event("200210282300  ", "200210282359  ", "Coffee with Jason")},
     "1 event converted.\n1 repeating event: 1 occurrence loaded (2002-10-28 to 2002-10-28).\n"
     "1 alarm not on the event's first day was dropped.",
     {"--from", "2002-10-28", "--to", "2002-10-28"}},
    {"icalendar/gammu-ical20-02.ics",
     {},
     kOnlyTasks + "\n0 events converted.\nSkipped 1: 1 task (the organizer has no tasks)."},
    {"icalendar/opensync-ical20-01.ics",
     {Event("20050101      ", "20050101      ", "all day event1")},
     "1 event converted."},
    {"icalendar/pyvobject-ical20-01.ics",
     {},
     "Failed in convert of vCalendar\npyvobject-ical20-01.ics: nothing to convert\n0 events converted.\nSkipped 1: "
     "1 without text."},
    {"icalendar/syncevo-ical20-01.ics",
     {Event("200604061800  ", "200604061830  ", "recurr at end of month"),
      Event("200604061600  ", "200604061630  ", "phone meeting"),
      Event("200604061900  ", "200604061930  ", "recurrence weekly, limited"),
      Event("200604061830  ", "200604061900  ", "recurrence daily unlimited"),
      Event("200604061930  ", "200604062000  ", "recurrence monthly, 6th day, limited"),
      Event("200604062000  ", "200604062030  ", "recurrence, yearly, two times"),
      Event("20060406      ", "20060406      ", "all day event"),
      Event("20060406      ", "20060406      ", "two day event"),
      Event("20060407      ", "20060407      ", "two day event"),
      Event("200604062030  ", "200604062100  ", "recurrence, weekly, with exceptions"),
      Event("200604062100  ", "200604062130  ", "all fields", "200604062000  "),
      Event("200604062130  ", "200604062200  ", "meeting invitation"),
      Event("200604062000  ", "200604062030  ", "timezone New York with custom definition")},
     "12 events converted.\n6 repeating events: 6 occurrences loaded (2006-04-06 to 2006-04-06).\n"
     "1 repeating event has no occurrence from 2006-04-06 to 2006-04-06 and was not loaded.\n"
     "13 further calendars in the file converted too.",
     {"--from", "2006-04-06", "--to", "2006-04-06"}},
    // The moved Sunday of "Recurring" stands in a calendar of its own after the series.
    {"icalendar/syncevo-ical20-01.ics",
     {Event("200604061600  ", "200604061630  ", "phone meeting"),
      Event("200804131830  ", "200804131900  ", "recurrence daily unlimited"),
      Event("20060406      ", "20060406      ", "all day event"),
      Event("20060406      ", "20060406      ", "two day event"),
      Event("20060407      ", "20060407      ", "two day event"),
      Event("200604062100  ", "200604062130  ", "all fields", "200604062000  "),
      Event("200604062130  ", "200604062200  ", "meeting invitation"),
      Event("200604062000  ", "200604062030  ", "timezone New York with custom definition"),
      Event("200804131100  ", "200804131130  ", "Recurring: Modified")},
     "8 events converted.\n2 repeating events: 2 occurrences loaded (2008-04-13 to 2008-04-13).\n"
     "5 repeating events have no occurrence from 2008-04-13 to 2008-04-13 and were not loaded.\n"
     "13 further calendars in the file converted too.",
     {"--from", "2008-04-13", "--to", "2008-04-13"}},
    {"vcalendar/gammu-vcs-v20-01.vcs",
     {Event("201612291130  ", "20161229      ", "Coffee with Jason")},
     "1 event converted."},
};

// The current rules on every vCard 3.0/4.0 and iCalendar sample: nothing garbled, nothing
// lost that the organizer can hold, and a summary that says what happened.
TEST(Samples, CurrentRulesKeepEveryContactAndEvent) {
    dltest::ProgramFolder folder;
    // Set for the whole loop, since the expected local times assume Europe/Berlin.
    platform_test::ScopedEnv tz("TZ", "Europe/Berlin");
    for (const CurrentSample& sample : kCurrentSamples) {
        SCOPED_TRACE(sample.file);
        // The window options come first and the sample's path is appended last.
        std::vector<std::string> arguments = sample.window;
        arguments.push_back(std::string(DOWNLOAD_SHARED_SAMPLES) + "/" + sample.file);
        const dltest::ProgramRun run = folder.Run(arguments);
        EXPECT_TRUE(run.leftInTemp.empty());
        // Failure case: exit code 1 and exactly one message line, whose text carries the failure
        // and the summary together.
        if (sample.records.empty()) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.messages, std::vector<std::string>{dltest::MessageLine("Downloader", sample.message)});
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        // A successful run also yields exactly one message, marked as information, holding the
        // summary.
        EXPECT_EQ(run.messages,
                  std::vector<std::string>{dltest::MessageLine("Downloader", sample.message, "information")});
        // rfind with position 0 only matches at the start, so this tests whether the path begins
        // with "vcard/".
        const bool contacts = sample.file.rfind("vcard/", 0) == 0;
        const auto records = dltest::DataRecords(run.received);
        // ASSERT ends the whole test on a count mismatch, because the loop below indexes both
        // lists by the same position.
        ASSERT_EQ(records.size(), sample.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const Record got = AsRecord(records[i], contacts);
            // Only the listed keys are compared; a key the record lacks makes at() throw, which
            // gtest reports as a failure.
            for (const auto& [key, value] : sample.records[i])
                EXPECT_EQ(got.at(key), value) << "record " << i << " " << key;
            // Every field of every record is checked, not only the listed ones, so text left in
            // UTF-8 anywhere fails.
            for (const auto& field : records[i]) EXPECT_FALSE(HoldsUtf8(field)) << "record " << i << ": " << field;
        }
    }
}

}  // namespace
