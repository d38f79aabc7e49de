// Repeating events under the current rules: occurrences inside the window, in the event's own
// time zone, less excluded and cancelled ones, with moved ones where they were moved to.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "conversion_support.hpp"
#include "recurrence.hpp"

namespace download {
namespace {

using namespace dltest;

// The version line picks the dialect: the default "2.0" gives iCalendar rules, and the vCalendar
// tests pass "1.0". Every line ends in CRLF.
std::string Calendar(const std::string& inside, const std::string& version = "2.0") {
    return "BEGIN:VCALENDAR\r\nVERSION:" + version + "\r\n" + inside + "END:VCALENDAR\r\n";
}

std::string Event(const std::string& summary, const std::string& lines) {
    return "BEGIN:VEVENT\r\nSUMMARY:" + summary + "\r\n" + lines + "END:VEVENT\r\n";
}

// Both days are inside the window. Occurrences on the last day, such as 9 April in the first case,
// are expected in the output.
RepeatWindow Window(int y1, int m1, int d1, int y2, int m2, int d2) {
    return RepeatWindow{DayNumber(y1, m1, d1), DayNumber(y2, m2, d2)};
}

// Current rules with the Windows-1252 code page, with the default repeat window replaced by the
// given one.
ConvertOptions Current(const RepeatWindow& window) {
    ConvertOptions options = ConvertOptions::Current("Windows-1252");
    options.repeatWindow = window;
    return options;
}

// Start and alarm fields are compared without trailing blanks, so padding in the converted line
// does not affect the expected strings.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Each data line as "start summary", with " @alarm" when it has one.
std::vector<std::string> Lines(const EventConversion& c) {
    std::vector<std::string> lines;
    for (const auto& line : c.lines) {
        // Only the text before the first '\x1F' is kept as the summary. When there is none, find
        // gives npos and substr keeps the whole field.
        std::string text = Trimmed(line[kStart]) + " " + line[kText].substr(0, line[kText].find('\x1F'));
        if (!line[kAlarm].empty()) text += " @" + Trimmed(line[kAlarm]);
        lines.push_back(text);
    }
    return lines;
}

// Eastern time with today's rules, defined by the calendar itself.
const std::string kEastern =
    "BEGIN:VTIMEZONE\r\nTZID:Eastern\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\n"
    "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// The TZ variable is set for the lifetime of each test, so all expected start times are Berlin
// local times. Cases in other zones are checked against the gap between that zone and Berlin.
class RepeatingEvents : public testing::Test {
protected:
    // Local time: Berlin, which changes to summer time on 29 March 2026; New York changes on
    // 8 March 2026.
    platform_test::ScopedEnv tz_{"TZ", "Europe/Berlin"};
};

TEST_F(RepeatingEvents, ICalendarRules) {
    const struct {
        const char* why;
        std::string events;
        RepeatWindow window;
        // Each event's occurrences come in date order, and events follow file order. A moved
        // occurrence standing before its series is listed first, and one standing after it last.
        std::vector<std::string> lines;  // in file order: each event's occurrences in turn
    } cases[] = {
        {"weekly at 09:00 in Berlin stays 09:00 after the change to summer time; the EXDATE is left out, "
         "the moved occurrence (standing before its series) replaces the one it moves",
         Event("moved",
               "UID:w\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260319T090000\r\n"
               "DTSTART;TZID=Europe/Berlin:20260320T140000\r\nDTEND;TZID=Europe/Berlin:20260320T150000\r\n") +
             Event("weekly",
                   "UID:w\r\nDTSTART;TZID=Europe/Berlin:20260305T090000\r\n"
                   "DTEND;TZID=Europe/Berlin:20260305T100000\r\nRRULE:FREQ=WEEKLY\r\n"
                   "EXDATE;TZID=Europe/Berlin:20260326T090000\r\n"),
         Window(2026, 3, 1, 2026, 4, 9),
         {"202603201400 moved", "202603050900 weekly", "202603120900 weekly", "202604020900 weekly",
          "202604090900 weekly"}},
        {"weekly at 09:00 in New York: 15:00 here, 14:00 while only New York has summer time, 15:00 again; "
         "an EXDATE in UTC leaves out the same moment",
         Event("ny",
               "DTSTART;TZID=America/New_York:20260305T090000\r\nDTEND;TZID=America/New_York:20260305T093000\r\n"
               "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE:20260319T130000Z\r\n"),
         Window(2026, 3, 1, 2026, 12, 31),
         {"202603051500 ny", "202603121400 ny", "202603261400 ny", "202604021500 ny", "202604091500 ny"}},
        {"moves across the window's edge: one moved out of it is gone, one moved into it from before is "
         "loaded (the moved ones stand after their series)",
         Event("weekly", "UID:e\r\nDTSTART;TZID=Europe/Berlin:20260305T090000\r\nRRULE:FREQ=WEEKLY\r\n") +
             Event("out",
                   "UID:e\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260326T090000\r\n"
                   "DTSTART;TZID=Europe/Berlin:20260402T100000\r\n") +
             Event("in",
                   "UID:e\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260305T090000\r\n"
                   "DTSTART;TZID=Europe/Berlin:20260311T080000\r\n"),
         Window(2026, 3, 10, 2026, 3, 31),
         {"202603120900 weekly", "202603190900 weekly", "202603110800 in"}},
        {"second Tuesday of the month in the calendar's own Eastern zone (defined after the events): "
         "16:00 here, 15:00 in March; EXDATE and a moved occurrence in that zone",
         Event("monthly",
               "UID:m\r\nDTSTART;TZID=Eastern:20260210T100000\r\nDTEND;TZID=Eastern:20260210T110000\r\n"
               "RRULE:FREQ=MONTHLY;BYDAY=2TU;COUNT=10\r\nEXDATE;TZID=Eastern:20260512T100000\r\n") +
             Event("moved",
                   "UID:m\r\nRECURRENCE-ID;TZID=Eastern:20260609T100000\r\n"
                   "DTSTART;TZID=Eastern:20260610T100000\r\n") +
             kEastern,
         Window(2026, 2, 1, 2026, 7, 31),
         {"202602101600 monthly", "202603101500 monthly", "202604141600 monthly", "202607141600 monthly",
          "202606101600 moved"}},
        {"monthly rule that ends with the window's last day: the moved occurrence across the edge (from "
         "inside to after it) is gone, the one after it is never reached",
         Event("monthly", "UID:n\r\nDTSTART;TZID=Eastern:20260210T100000\r\nRRULE:FREQ=MONTHLY;BYDAY=2TU\r\n") +
             Event("later",
                   "UID:n\r\nRECURRENCE-ID;TZID=Eastern:20260310T100000\r\n"
                   "DTSTART;TZID=Eastern:20260401T100000\r\n") +
             kEastern,
         Window(2026, 2, 10, 2026, 3, 31),
         {"202602101600 monthly"}},
        {"yearly with an alarm half an hour before each occurrence; 2025 excluded, 2026 moved two days on, "
         "the rule's count ends before the window does",
         Event("yearly",
               "UID:y\r\nDTSTART:20200701T083000\r\nDTEND:20200701T093000\r\n"
               "RRULE:FREQ=YEARLY;COUNT=7\r\nEXDATE:20250701T083000\r\n"
               "BEGIN:VALARM\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n") +
             Event("moved", "UID:y\r\nRECURRENCE-ID:20260701T083000\r\nDTSTART:20260703T083000\r\n"),
         Window(2024, 1, 1, 2030, 12, 31),
         {"202407010830 yearly @202407010800", "202607030830 moved"}},
        {"yearly across both edges of the window: the first one inside is moved out before it, the one "
         "after it is moved in, the one between excluded; the series writes no day of its own",
         Event("yearly", "UID:z\r\nDTSTART:20200701T083000\r\nRRULE:FREQ=YEARLY\r\nEXDATE:20250701T083000\r\n") +
             Event("out", "UID:z\r\nRECURRENCE-ID:20240701T083000\r\nDTSTART:20240629T083000\r\n") +
             Event("in", "UID:z\r\nRECURRENCE-ID:20260701T083000\r\nDTSTART:20260628T083000\r\n"),
         Window(2024, 6, 30, 2026, 6, 30),
         {"202606280830 in"}},
        {"yearly on 29 February happens in leap years only; the window starts inside the first year",
         Event("leap", "DTSTART:20200229T120000\r\nRRULE:FREQ=YEARLY\r\n"),
         Window(2020, 2, 29, 2028, 12, 31),
         {"202002291200 leap", "202402291200 leap", "202802291200 leap"}},
        {"a cancelled occurrence is left out",
         Event("daily", "UID:c\r\nDTSTART:20260601T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n") +
             Event("daily",
                   "UID:c\r\nRECURRENCE-ID:20260602T090000\r\nDTSTART:20260602T090000\r\n"
                   "STATUS:CANCELLED\r\n"),
         Window(2026, 6, 1, 2026, 6, 30),
         {"202606010900 daily", "202606030900 daily"}},
        {"UNTIL in UTC is the last occurrence's moment in Berlin summer time: that occurrence is loaded",
         Event("until", "DTSTART;TZID=Europe/Berlin:20260601T090000\r\nRRULE:FREQ=DAILY;UNTIL=20260603T070000Z\r\n"),
         Window(2026, 6, 1, 2026, 6, 30),
         {"202606010900 until", "202606020900 until", "202606030900 until"}},
        {"all-day weekly with a date EXDATE",
         Event("day",
               "DTSTART;VALUE=DATE:20260302\r\nDTEND;VALUE=DATE:20260303\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
               "EXDATE;VALUE=DATE:20260309\r\n"),
         Window(2026, 3, 1, 2026, 3, 31),
         {"20260302 day", "20260316 day"}},
        {"RDATE adds days (one the rule gives already is loaded once); DTSTART is the first occurrence "
         "though the rule names other weekdays",
         Event("extra",
               "DTSTART:20260302T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=WE;UNTIL=20260312T000000\r\n"
               "RDATE:20260306T090000,20260304T090000\r\n"),
         Window(2026, 3, 1, 2026, 3, 31),
         {"202603020900 extra", "202603040900 extra", "202603060900 extra", "202603110900 extra"}},
        {"RDATE alone repeats too, and one outside the window is not loaded",
         Event("dates", "DTSTART:20260302T090000\r\nRDATE:20260310T090000\r\nRDATE:20260501T090000\r\n"),
         Window(2026, 3, 1, 2026, 3, 31),
         {"202603020900 dates", "202603100900 dates"}},
        {"a rule without end stops at the window; the series started long before it",
         Event("old", "DTSTART:19900105T070000\r\nRRULE:FREQ=WEEKLY\r\n"),
         Window(2026, 3, 1, 2026, 3, 14),
         {"202603060700 old", "202603130700 old"}},
        {"a moved occurrence without its series in the file is an event of its own, wherever it is",
         Event("alone", "UID:x\r\nRECURRENCE-ID:20200101T090000\r\nDTSTART:20200102T090000\r\n"),
         Window(2026, 3, 1, 2026, 3, 14),
         {"202001020900 alone"}},
    };
    // The file name argument is given, so the conversion reports against "cal.ics". Only the
    // rendered start and summary of each data line are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const EventConversion converted = ConvertEvents(Calendar(c.events), Current(c.window), "cal.ics");
        EXPECT_EQ(Lines(converted), c.lines);
    }
}

// vCalendar 1.0 rule strings: a frequency with an interval, optional weekdays, positions or days,
// then "#n" for a count or an end date. The first occurrence always comes from DTSTART. Worked
// numbers: the "2+" rule from Tuesday 10 March takes Tuesday, so April gives the 14th. Day 100 of
// 2026 is 31 + 28 + 31 + 10, that is 10 April. "LD" in February 2026 gives the 28th.
TEST_F(RepeatingEvents, VCalendarRules) {
    const struct {
        const char* why;
        std::string rule;
        std::string start;
        RepeatWindow window;
        std::vector<std::string> starts;
    } cases[] = {
        {"weekly on two weekdays, ten times",
         "W1 MO TH #10",
         "20260302T090000",
         Window(2026, 3, 1, 2026, 3, 14),
         {"202603020900", "202603050900", "202603090900", "202603120900"}},
        {"a count ends it",
         "W1 MO TH #3",
         "20260302T090000",
         Window(2026, 3, 1, 2026, 3, 31),
         {"202603020900", "202603050900", "202603090900"}},
        {"every other day for ever",
         "D2 #0",
         "20260301T080000",
         Window(2026, 3, 1, 2026, 3, 8),
         {"202603010800", "202603030800", "202603050800", "202603070800"}},
        {"first Monday of the month",
         "MP1 1+ MO #3",
         "20260302T090000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202603020900", "202604060900", "202605040900"}},
        {"last Friday of the month",
         "MP1 1- FR #2",
         "20260327T100000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202603271000", "202604241000"}},
        {"a position without weekday takes the first occurrence's",
         "MP1 2+ #2",
         "20260310T100000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202603101000", "202604141000"}},
        {"the 15th of every month",
         "MD1 15 #0",
         "20260115T120000",
         Window(2026, 1, 1, 2026, 4, 30),
         {"202601151200", "202602151200", "202603151200", "202604151200"}},
        {"the last day of the month",
         "MD1 LD #3",
         "20260131T120000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202601311200", "202602281200", "202603311200"}},
        {"the last day written as 1-",
         "MD1 1- #2",
         "20260131T120000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202601311200", "202602281200"}},
        {"June every year, five times",
         "YM1 6 #5",
         "20240610T090000",
         Window(2024, 1, 1, 2035, 12, 31),
         {"202406100900", "202506100900", "202606100900", "202706100900", "202806100900"}},
        {"the 100th day of the year",
         "YD1 100 #2",
         "20260410T090000",
         Window(2026, 1, 1, 2030, 12, 31),
         {"202604100900", "202704100900"}},
        {"an end date instead of a count",
         "W1 FR 20260320T000000",
         "20260306T090000",
         Window(2026, 3, 1, 2026, 12, 31),
         {"202603060900", "202603130900"}},
        {"without a duration a rule repeats twice",
         "W2 MO",
         "20260302T090000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202603020900", "202603160900"}},
        {"times of day are not understood: the first occurrence only",
         "D1 0800 1200 #5",
         "20260302T080000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202603020800"}},
        {"an unknown kind of rule: the first occurrence only, even outside the window",
         "X1 #3",
         "20200302T080000",
         Window(2026, 1, 1, 2026, 12, 31),
         {"202003020800"}},
    };
    // One event per rule, with only the start times compared. The window limits which occurrences
    // are loaded, except where the rule cannot be read and only DTSTART is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const EventConversion converted = ConvertEvents(
            Calendar(Event("v", "DTSTART:" + c.start + "\r\nRRULE:" + c.rule + "\r\n"), "1.0"), Current(c.window));
        std::vector<std::string> starts;
        for (const auto& line : converted.lines) starts.push_back(Trimmed(line[kStart]));
        EXPECT_EQ(starts, c.starts);
    }
    // vCalendar 1.0 separates the dates of EXDATE with semicolons.
    const EventConversion excluded = ConvertEvents(
        Calendar(Event("v", "DTSTART:20260302T090000\r\nRRULE:D1 #5\r\nEXDATE:20260303T090000;20260305T090000\r\n"),
                 "1.0"),
        Current(Window(2026, 3, 1, 2026, 3, 31)));
    EXPECT_EQ(Lines(excluded), (std::vector<std::string>{"202603020900 v", "202603040900 v", "202603060900 v"}));
    // Zero first-only repeats shows the D1 rule was read and expanded, not cut back to its first
    // occurrence.
    EXPECT_EQ(excluded.report.repeatsFirstOnly, 0u);
}

TEST_F(RepeatingEvents, ClassicRulesLoadTheFirstOccurrenceAsBefore) {
    const std::string text =
        Calendar(Event("weekly", "UID:w\r\nDTSTART:20260305T090000\r\nRRULE:W1 TH #0\r\nEXDATE:20260305T090000\r\n") +
                     Event("moved", "UID:w\r\nRECURRENCE-ID:20260312T090000\r\nDTSTART:20260313T090000\r\n"),
                 "1.0");
    // Without options the classic rules apply. The repeating event gives only its DTSTART, even
    // though EXDATE names that very day, and the moved occurrence stands as an event of its own.
    const EventConversion classic = ConvertEvents(text);
    ASSERT_TRUE(classic.ok);
    EXPECT_EQ(Lines(classic), (std::vector<std::string>{"202603050900 weekly", "202603130900 moved"}))
        << "the excluded first day too: the classic rules know no EXDATE";
    ConvertOptions classicWithWindow = ConvertOptions::Classic();
    classicWithWindow.repeatWindow = Window(2027, 1, 1, 2027, 1, 31);
    // Comparing whole output bytes shows that the classic rules ignore the window, even one that
    // lies after every date in the file.
    EXPECT_EQ(ConvertEvents(text, classicWithWindow).bytes, classic.bytes) << "the window changes nothing";
    // Neither counter moves, because classic rules expand nothing.
    EXPECT_EQ(classic.report.repeatsExpanded + classic.report.occurrences, 0u);
}

TEST_F(RepeatingEvents, ReportAndFindings) {
    const std::string text =
        Calendar(Event("Team", "UID:t\r\nDTSTART:20261218T090000\r\nRRULE:FREQ=WEEKLY\r\n") +
                 Event("Team", "UID:t\r\nRECURRENCE-ID:20261225T090000\r\nDTSTART:20261224T090000\r\n") +
                 Event("Gone", "DTSTART:20200101T090000\r\nRRULE:FREQ=DAILY;COUNT=2\r\n") +
                 Event("Odd", "DTSTART:20261220T090000\r\nRRULE:FREQ=NEVER\r\n") +
                 Event("Single", "DTSTART:20261218T090000\r\n"));
    // This test goes through the file-based entry point, so the calendar is written to a private
    // temporary folder first. The report is passed by pointer to collect counts and findings.
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("cal.ics"), text);
    ConversionReport report;
    report.keepFindings = true;
    ASSERT_TRUE(vCalendar2QDT(dir.FilePath("cal.ics"), dir.FilePath("out.qdt"), "cal.ics", {},
                              Current(Window(2026, 12, 17, 2027, 12, 16)), &report));
    // Gone's two daily occurrences in January 2020 lie outside the window. It is counted as a
    // repeating event with no occurrence, not as converted.
    EXPECT_EQ(report.converted, 4u) << "Team, its moved day, Odd and Single; Gone has no day in the window";
    // Team's weekly Fridays run from 2026-12-18 to 2027-12-10, 51 weeks apart, which makes 52
    // dates.
    EXPECT_EQ(report.occurrences, 52u);
    // Each summary line appears only when its count is nonzero. Singular forms follow a count of
    // 1, and both window dates are written in ISO form.
    EXPECT_EQ(EventSummary(report, "Windows-1252"),
              "4 events converted.\n"
              "1 repeating event: 52 occurrences loaded (2026-12-17 to 2027-12-16).\n"
              "1 repeating event has no occurrence from 2026-12-17 to 2027-12-16 and was not loaded.\n"
              "1 repeating event has a rule that could not be read: only the first occurrence is loaded.");
    const auto has = [&](Finding::Kind kind, const std::string& object, const std::string& detail) {
        for (const Finding& f : report.findings)
            if (f.kind == kind && f.object == object && f.detail == detail) return true;
        return false;
    };
    EXPECT_TRUE(has(Finding::Kind::Expanded, "Team", "52 occurrences from 2026-12-18 to 2027-12-10"));
    EXPECT_TRUE(has(Finding::Kind::Skipped, "Gone", "no occurrence from 2026-12-17 to 2027-12-16"));
    // FREQ=NEVER is not a frequency the rules know, so Odd keeps only its first occurrence and is
    // counted as shortened.
    EXPECT_TRUE(has(Finding::Kind::Shortened, "Odd", "rule not understood: only the first occurrence"));
    EXPECT_EQ(report.findings.size(), 3u) << "the single event and the moved day add no finding";

    // Plural forms, and a series that stops at the limit.
    ConversionReport many;
    many.converted = 3;
    many.repeatsExpanded = 2;
    many.occurrences = 10001;
    many.repeatsOutside = 2;
    many.repeatsCapped = 1;
    many.repeatsFirstOnly = 2;
    many.repeatFrom = "2026-01-01";
    many.repeatTo = "2026-01-31";
    EXPECT_EQ(EventSummary(many, "Windows-1252"),
              "3 events converted.\n"
              "2 repeating events: 10001 occurrences loaded (2026-01-01 to 2026-01-31).\n"
              "2 repeating events have no occurrence from 2026-01-01 to 2026-01-31 and were not loaded.\n"
              "1 repeating event repeats too often and was stopped (at most 10000 occurrences an event).\n"
              "2 repeating events have rules that could not be read: only the first occurrence is loaded.");
}

// With no end and a tiny interval, iteration must start at the window rather than at DTSTART. The
// cap then limits the lines to kMaxOccurrences, and the event is counted as capped, not as
// outside.
TEST_F(RepeatingEvents, RulesThatWouldNeverEndAreCapped) {
    const struct {
        const char* why;
        std::string start;
        std::string rule;
        size_t lines;
        std::string first;  // the first line's start: the window's first minute, here
    } cases[] = {
        {"a rule of seconds without end stops at the limit, starting with the window", "DTSTART:20200101T000000",
         "FREQ=SECONDLY", kMaxOccurrences, "202601010000"},
        {"in New York too: its iteration starts at the window's first local moment, 18:00 there",
         "DTSTART;TZID=America/New_York:20200101T000000", "FREQ=MINUTELY", kMaxOccurrences, "202601010000"},
        {"a counted rule of seconds from long before the window stops before reaching it", "DTSTART:20200101T000000",
         "FREQ=SECONDLY;COUNT=2000000000", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const EventConversion converted =
            ConvertEvents(Calendar(Event("fast", c.start + "\r\nRRULE:" + c.rule + "\r\n")),
                          Current(Window(2026, 1, 1, 2026, 12, 31)), "cal.ics");
        EXPECT_EQ(converted.lines.size(), c.lines);
        if (!converted.lines.empty()) {
            EXPECT_EQ(Trimmed(converted.lines.front()[kStart]), c.first);
        }
        EXPECT_EQ(converted.report.repeatsCapped, 1u);
        EXPECT_EQ(converted.report.repeatsOutside, 0u) << "said as stopped, not as outside the window";
    }
}

// The default window runs from today's local date to the day before the same date next year. A
// daily rule from 2000 must fill it exactly, one 12:00 line per day. The expected days are
// computed with localtime_r from the same clock.
TEST_F(RepeatingEvents, WindowFromTodayForAYearByDefault) {
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const int today = DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const int lastDay = DayNumber(local.tm_year + 1901, local.tm_mon + 1, local.tm_mday) - 1;
    const EventConversion converted =
        ConvertEvents(Calendar(Event("daily", "DTSTART:20000101T120000\r\nRRULE:FREQ=DAILY\r\n")),
                      ConvertOptions::Current("Windows-1252"), "cal.ics");
    ASSERT_EQ(converted.lines.size(), static_cast<size_t>(lastDay - today + 1));
    const std::string first = IsoDate(today), last = IsoDate(lastDay);
    // Removes the dashes of an ISO date. Index 7 goes first so index 4 still points at the first
    // dash: "2026-12-17" becomes "2026-1217", then "20261217".
    const auto compact = [](std::string iso) {
        iso.erase(7, 1);
        iso.erase(4, 1);
        return iso;
    };
    EXPECT_EQ(Trimmed(converted.lines.front()[kStart]), compact(first) + "1200");
    EXPECT_EQ(Trimmed(converted.lines.back()[kStart]), compact(last) + "1200");
    EXPECT_EQ(converted.report.repeatFrom, first);
    EXPECT_EQ(converted.report.repeatTo, last);
}

// ParseIsoDate takes exactly YYYY-MM-DD with a year from 1000 on and a day that exists in that
// month. No blank or single digit is allowed. Each accepted date must come back unchanged through
// IsoDate.
TEST(RepeatWindowDates, ReadAndWritten) {
    const struct {
        const char* text;
        bool ok;
        const char* why;
    } cases[] = {
        {"2026-12-17", true, "a plain date"},
        {"2028-02-29", true, "a leap day"},
        {"2027-02-29", false, "no leap day that year"},
        {"2026-04-31", false, "April has 30 days"},
        {"2026-00-10", false, "month zero"},
        {"0999-12-31", false, "a year before 1000"},
        {"2026-1-10", false, "one digit for the month"},
        {"20261217", false, "no dashes"},
        {"2026-12-17 ", false, "trailing blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int day = 0;
        EXPECT_EQ(ParseIsoDate(c.text, day), c.ok);
        if (c.ok) {
            EXPECT_EQ(IsoDate(day), c.text);
        }
    }
    // OneYearFrom ends on the day before the same date a year later: 17 December 2026 gives 16
    // December 2027.
    EXPECT_EQ(IsoDate(OneYearFrom(DayNumber(2026, 12, 17)).toDay), "2027-12-16");
    EXPECT_EQ(IsoDate(OneYearFrom(DayNumber(2028, 2, 29)).toDay), "2029-02-28") << "no 29 February next year";
}

}  // namespace
}  // namespace download
