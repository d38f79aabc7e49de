// Events under the current rules: local times, all-day events, VALARM, recurring events,
// every calendar of a file; each beside what the classic rules make of the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_support.hpp"
#include "event_time.hpp"

namespace download {
namespace {

using namespace dltest;

// Options for the current rules with the Windows-1252 code page; every ConvertEvents call without
// options below gets the classic rules instead.
const ConvertOptions kCurrent = ConvertOptions::Current("Windows-1252");

// Wraps event or zone lines in one calendar with CRLF line ends. The version defaults to "2.0",
// and the vCalendar alarm case passes "1.0".
std::string Calendar(const std::string& inside, const std::string& version = "2.0") {
    return "BEGIN:VCALENDAR\r\nVERSION:" + version + "\r\n" + inside + "END:VCALENDAR\r\n";
}

// Every event made here carries SUMMARY:s, so it has text and is not skipped for lacking it. The
// text-less event in WholeFileAndReport is written out by hand for that reason.
std::string Event(const std::string& lines) {
    return "BEGIN:VEVENT\r\nSUMMARY:s\r\n" + lines + "END:VEVENT\r\n";
}

// A zone whose TZID the system does not know, defined only by its own rules: UTC-5 in standard
// time and UTC-4 in daylight time. Under the current rules an event naming it is converted through
// this block. Traced: 14:00 at -0400 is 18:00 UTC, which is 20:00 in Berlin summer time.
const std::string kNewYork =
    "BEGIN:VTIMEZONE\r\nTZID:New York\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
    "DTSTART:19701025T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:19700405T020000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=4\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// One data line: start, end, alarm and alarm flag.
struct Day {
    // The columns hold fixed-width text as written to the output line: a date-time is twelve
    // digits plus two blanks, and a date alone is eight digits plus six blanks. The flag is "*"
    // when an alarm is set and " " otherwise.
    std::string start, end, alarm, flag;
};

// Takes only the four date and alarm columns of each output line, keeping line order, so
// comparisons ignore the text and other columns.
std::vector<Day> Days(const EventConversion& c) {
    std::vector<Day> days;
    for (const auto& line : c.lines) days.push_back({line[kStart], line[kEnd], line[kAlarm], line[kAlarmFlag]});
    return days;
}

// The size is asserted first because the field checks index both vectors. The ASSERT returns only
// from this helper, so the calling loop goes on to its next case. Each message names the rule set
// and the day index.
void ExpectDays(const std::vector<Day>& got, const std::vector<Day>& want, const char* rules) {
    ASSERT_EQ(got.size(), want.size()) << rules;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, want[i].start) << rules << " day " << i;
        EXPECT_EQ(got[i].end, want[i].end) << rules << " day " << i;
        EXPECT_EQ(got[i].alarm, want[i].alarm) << rules << " day " << i;
        EXPECT_EQ(got[i].flag, want[i].flag) << rules << " day " << i;
    }
}

// The zone is set for the life of each test object, so expected local times do not depend on the
// machine's own zone.
class CurrentEvents : public testing::Test {
protected:
    // Local time of these tests: Berlin, UTC+1 in winter and UTC+2 in summer.
    platform_test::ScopedEnv tz_{"TZ", "Europe/Berlin"};
};

// Each case gives one calendar text and the lines expected under both rule sets. Worked examples
// from the table: 17:00Z in summer (UTC+2) gives 19:00 under the current rules, while classic
// keeps 17:00. DURATION PT90M from 09:00 gives 10:30. TRIGGER -PT15M gives 08:45. RELATED=END with
// -PT5M counts back from the 10:00 end and gives 09:55. An all-day DTEND is exclusive under the
// current rules, so one to two days apart makes one line, where classic writes a line for each
// date up to and including DTEND.
TEST_F(CurrentEvents, TimesDaysAndAlarms) {
    // why is both the trace label and a short statement of the rule each case pins down.
    const struct {
        std::string text;
        std::vector<Day> current;
        std::vector<Day> classic;
        const char* why;
    } cases[] = {
        {Calendar(Event("DTSTART:20060406T170000Z\r\nDTEND:20060406T173000Z\r\n")),
         {{"200604061900  ", "200604061930  ", "", " "}},
         {{"200604061700  ", "200604061730  ", "", " "}},
         "UTC into local summer time"},
        {Calendar(Event("DTSTART:20060106T170000Z\r\n")),
         {{"200601061800  ", "20060106      ", "", " "}},
         {{"200601061700  ", "20060106      ", "", " "}},
         "UTC into local winter time"},
        {Calendar(kNewYork + Event("DTSTART;TZID=New York:20060406T140000\r\nDTEND;TZID=New York:20060406T143000\r\n")),
         {{"200604062000  ", "200604062030  ", "", " "}},
         {{"200604061400  ", "200604061430  ", "", " "}},
         "the calendar's own VTIMEZONE"},
        {Calendar(Event("DTSTART;TZID=New York:20060406T140000\r\n") + kNewYork),
         {{"200604062000  ", "20060406      ", "", " "}},
         {{"200604061400  ", "20060406      ", "", " "}},
         "a VTIMEZONE after the event"},
        {Calendar(Event("DTSTART;TZID=Europe/London:20060406T100000\r\nDTEND;TZID=Europe/London:20060406T110000\r\n")),
         {{"200604061100  ", "200604061200  ", "", " "}},
         {{"200604061000  ", "200604061100  ", "", " "}},
         "the system's zone"},
        {Calendar(Event("DTSTART;VALUE=DATE:20060406\r\nDTEND;VALUE=DATE:20060407\r\n")),
         {{"20060406      ", "20060406      ", "", " "}},
         {{"20060406      ", "20060406      ", "", " "}, {"20060407      ", "20060407      ", "", " "}},
         "all-day: DTEND is the day after"},
        {Calendar(Event("DTSTART;VALUE=DATE:20060406\r\nDTEND;VALUE=DATE:20060408\r\n")),
         {{"20060406      ", "20060406      ", "", " "}, {"20060407      ", "20060407      ", "", " "}},
         {{"20060406      ", "20060406      ", "", " "},
          {"20060407      ", "20060407      ", "", " "},
          {"20060408      ", "20060408      ", "", " "}},
         "two all-day days"},
        {Calendar(Event("DTSTART:20060406T220000Z\r\nDTEND:20060407T220000Z\r\n")),
         {{"200604070000  ", "200604072359  ", "", " "}},
         {{"200604062200  ", "200604062359  ", "", " "}, {"200604070000  ", "200604072200  ", "", " "}},
         "a day from midnight to midnight local time"},
        {Calendar(Event("DTSTART:20060406T090000\r\nDURATION:PT90M\r\n")),
         {{"200604060900  ", "200604061030  ", "", " "}},
         {{"200604060900  ", "20060406      ", "", " "}},
         "DURATION in place of DTEND"},
        {Calendar(Event("DTSTART:20060406T090000\r\nDTEND:20060406T100000\r\n"
                        "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nDESCRIPTION:alarm\r\nEND:VALARM\r\n")),
         {{"200604060900  ", "200604061000  ", "200604060845  ", "*"}},
         {{"200604060900  ", "200604061000  ", "", " "}},
         "relative TRIGGER"},
        {Calendar(Event("DTSTART:20060406T090000\r\nDTEND:20060406T100000\r\n"
                        "BEGIN:VALARM\r\nTRIGGER;RELATED=END:-PT5M\r\nEND:VALARM\r\n")),
         {{"200604060900  ", "200604061000  ", "200604060955  ", "*"}},
         {{"200604060900  ", "200604061000  ", "", " "}},
         "TRIGGER related to the end"},
        {Calendar(Event("DTSTART:20060406T090000\r\n"
                        "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20060406T063000Z\r\nEND:VALARM\r\n")),
         {{"200604060900  ", "20060406      ", "200604060830  ", "*"}},
         {{"200604060900  ", "20060406      ", "", " "}},
         "absolute TRIGGER in UTC"},
        {Calendar(Event("DTSTART:20060406T070000Z\r\nAALARM:20060406T063000Z;PT5M;2;\r\n"), "1.0"),
         {{"200604060900  ", "20060406      ", "200604060830  ", "*"}},
         {{"200604060700  ", "20060406      ", "200604060630  ", "*"}},
         "vCalendar AALARM in UTC"},
    };
    // SCOPED_TRACE tags every failure inside the loop with the case's why, since the cases share
    // one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Both rule sets must report ok for every case. The cases differ only in what lines they
        // produce.
        const EventConversion current = ConvertEvents(c.text, kCurrent);
        EXPECT_TRUE(current.ok);
        ExpectDays(Days(current), c.current, "current");
        // The one-argument call is the classic rule set, so it shows what the older behaviour
        // makes of the same text.
        const EventConversion classic = ConvertEvents(c.text);
        EXPECT_TRUE(classic.ok);
        ExpectDays(Days(classic), c.classic, "classic");
    }
}

// The text column joins fields with the byte 0x1F. Under the current rules the two-byte UTF-8
// sequence becomes one code-page byte, and classic copies the bytes unchanged. The VALARM's own
// DESCRIPTION never reaches the event's text when the event has one.
TEST_F(CurrentEvents, TextOfTheEventOnly) {
    const std::string text =
        Calendar(Event("DESCRIPTION:Caf\xC3\xA9\r\nDTSTART:20060406T090000\r\n"
                       "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n"));
    const EventConversion current = ConvertEvents(text, kCurrent);
    ASSERT_EQ(current.lines.size(), 1u);
    EXPECT_EQ(current.lines[0][kText],
              "s\x1F"
              "Caf\xE9\x1F");
    const EventConversion classic = ConvertEvents(text);
    ASSERT_EQ(classic.lines.size(), 1u);
    EXPECT_EQ(classic.lines[0][kText],
              "s\x1F"
              "Caf\xC3\xA9\x1F");
    // Without a DESCRIPTION of its own, the classic event takes the alarm's.
    const EventConversion alarmOnly = ConvertEvents(
        Calendar(Event("DTSTART:20060406T090000\r\nBEGIN:VALARM\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n")));
    EXPECT_EQ(alarmOnly.lines.at(0)[kText], "s\x1FReminder\x1F");
    // Under the current rules an alarm's DESCRIPTION stays with the alarm, so an event without a
    // DESCRIPTION of its own keeps only its summary.
    EXPECT_EQ(ConvertEvents(Calendar(Event("DTSTART:20060406T090000\r\nBEGIN:VALARM\r\nDESCRIPTION:Reminder\r\n"
                                           "END:VALARM\r\n")),
                            kCurrent)
                  .lines.at(0)[kText],
              "s\x1F");
}

// An event's texts go through the same transliteration as contacts, with findings that name
// the event by its summary.
TEST_F(CurrentEvents, TextTransliterated) {
    // SUMMARY and LOCATION are written as raw UTF-8 bytes with no CHARSET, and iCalendar 2.0 text
    // is taken as UTF-8 under the current rules.
    const std::string text = Calendar(
        "BEGIN:VEVENT\r\nSUMMARY:\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0\r\n"
        "LOCATION:\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xF0\x9F\x8F\x9B\r\nDTSTART:20060406T090000\r\n"
        "END:VEVENT\r\n");
    // Each case runs the same text under different options and compares only the text column.
    const struct {
        ConvertOptions options;
        std::string text;
        const char* why;
    } cases[] = {
        {kCurrent,
         "Vstreca\x1F"
         "Athena ?",
         "Russian and Greek in Latin letters; the building sign has no form"},
        {ConvertOptions::Current("Windows-1252", false), "???????\x1F????? ?", "Transliterate=0"},
        {ConvertOptions::Current("Windows-1251"),
         "\xC2\xF1\xF2\xF0\xE5\xF7\xE0\x1F"
         "Athena ?",
         "a Cyrillic code page keeps the Russian"},
        {ConvertOptions::Classic(),
         "\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0\x1F\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 "
         "\xF0\x9F\x8F\x9B",
         "classic: the bytes as read"},
    };
    // Going by the expected strings, Transliterate=0 turns each character the code page lacks into
    // one '?', with the blank between words kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const EventConversion result = ConvertEvents(text, c.options);
        ASSERT_EQ(result.lines.size(), 1u);
        EXPECT_EQ(result.lines[0][kText], c.text);
    }
    // Findings come one per changed field, in field order. SUMMARY is fully transliterated.
    // LOCATION also holds a character with no transliteration, so its finding is Replaced, not
    // Transliterated.
    const EventConversion result = ConvertEvents(text, kCurrent);
    ASSERT_EQ(result.report.findings.size(), 2u);
    EXPECT_EQ(result.report.findings[0].kind, Finding::Kind::Transliterated);
    // A finding names the event by its summary as read, still in UTF-8, not as written.
    EXPECT_EQ(result.report.findings[0].object, "\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0");
    EXPECT_EQ(result.report.findings[0].field, "SUMMARY");
    EXPECT_EQ(result.report.findings[1].kind, Finding::Kind::Replaced);
    EXPECT_EQ(result.report.findings[1].field, "LOCATION");
    // The counts are per character, not per field: 7 letters in the summary and 5 in the location
    // make 12 transliterated, and the one sign with no form makes 1 replaced.
    EXPECT_EQ(EventSummary(result.report, "Windows-1252"),
              "1 event converted.\n"
              "12 characters that code page Windows-1252 lacks were transliterated.\n"
              "1 character that code page Windows-1252 lacks became \"?\".");
}

// The file holds two calendars. The first has a daily event, an event whose alarm fires a day
// early, an event with no SUMMARY and a task. The second has an event in an unknown zone and one
// dated 2100. Three events convert, and each of the other cases lands in its own report counter.
TEST_F(CurrentEvents, WholeFileAndReport) {
    const std::string text =
        Calendar(Event("DTSTART:20060406T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n") +
                 Event("DTSTART:20060406T090000\r\nBEGIN:VALARM\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n") +
                 "BEGIN:VEVENT\r\nDTSTART:20060406T090000\r\nEND:VEVENT\r\n" +
                 "BEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\n") +
        Calendar(Event("DTSTART;TZID=Mars/Olympus:20060406T090000\r\n") + Event("DTSTART:21000101T090000\r\n"));
    // The window bounds how far a repeating event is expanded. Here COUNT=3 ends the series first,
    // so three occurrences are loaded.
    ConvertOptions april = kCurrent;
    april.repeatWindow = RepeatWindow{DayNumber(2006, 4, 6), DayNumber(2006, 4, 30)};
    const EventConversion current = ConvertEvents(text, april, "cal.ics");
    ASSERT_TRUE(current.ok);
    // The alarm a day before its event is dropped and only counted in the report, not raised as a
    // separate warning.
    EXPECT_TRUE(current.warnings.empty()) << "the dropped alarm is in the summary, not a box of its own";
    // The five lines are three occurrences, one for the alarm event and one for the unknown-zone
    // event.
    EXPECT_EQ(current.lines.size(), 5u) << "three days of the repeating event";
    const ConversionReport& r = current.report;
    EXPECT_EQ(r.converted, 3u);
    EXPECT_EQ(r.recurring, 1u);
    EXPECT_EQ(r.alarmsDropped, 1u);
    EXPECT_EQ(r.noText, 1u);
    EXPECT_EQ(r.noDate, 1u);
    EXPECT_EQ(r.tasks, 1u);
    EXPECT_EQ(r.unknownZones, 1u);
    EXPECT_EQ(r.moreCalendars, 1u);
    EXPECT_EQ(EventSummary(r, "Windows-1252"),
              "3 events converted.\n"
              "Skipped 3: 1 without text, 1 without a usable date, 1 task (the organizer has no tasks).\n"
              "1 repeating event: 3 occurrences loaded (2006-04-06 to 2006-04-30).\n"
              "1 alarm not on the event's first day was dropped.\n"
              "1 time in an unknown time zone was taken as local time.\n"
              "1 further calendar in the file converted too.");

    // Classic reads the first calendar only, so the second calendar's events are absent.
    const EventConversion classic = ConvertEvents(text);
    EXPECT_EQ(classic.lines.size(), 2u) << "only the first calendar";
    EXPECT_TRUE(classic.warnings.empty()) << "the classic rules know no VALARM";

    // A file that yields no event is not ok, yet its report still explains the skip.
    const EventConversion tasks = ConvertEvents(Calendar("BEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\n"), kCurrent);
    EXPECT_FALSE(tasks.ok);
    EXPECT_EQ(EventSummary(tasks.report, "Windows-1252"),
              "0 events converted.\nSkipped 1: 1 task (the organizer has no tasks).");
}

// ToLocal reads an iCalendar time string. A trailing Z marks UTC, which is converted with the
// Berlin zone rules. Without Z the time is floating and kept as written. A zone name the clock
// cannot resolve sets the unknown flag, and its time is taken as local. Worked: 00:59Z at +1 gives
// hour 1, while 01:00Z falls after the switch to +2 and gives hour 3.
TEST_F(CurrentEvents, ClockConvertsWithTheZoneRules) {
    EventClock clock;
    bool unknown = false;
    // Daylight saving time starts in Berlin on 26 March 2006 at 02:00 local (01:00 UTC).
    EXPECT_EQ(clock.ToLocal("20060326T005900Z", nullptr, unknown).hour, 1);
    EXPECT_EQ(clock.ToLocal("20060326T010000Z", nullptr, unknown).hour, 3);
    EXPECT_EQ(clock.ToLocal("20060326T010000", nullptr, unknown).hour, 1) << "floating time stays";
    EXPECT_FALSE(unknown);
    const std::string tz = "Nowhere";
    EXPECT_EQ(clock.ToLocal("20060326T010000", &tz, unknown).hour, 1);
    EXPECT_TRUE(unknown);
    // Sixty seconds before midnight of the first day of a year must roll back into the previous
    // month, giving day 31.
    EXPECT_EQ(AddSeconds(clock.ToLocal("20060101T000000", nullptr, unknown), -60).day, 31);
}

}  // namespace
}  // namespace download
