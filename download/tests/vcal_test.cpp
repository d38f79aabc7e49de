/*
 * Tests the conversion of vCalendar text into a QDT schedule file through ConvertEvents, checking
 * both the written bytes and the split data lines it returns. Calendar and Event wrap body lines
 * in BEGIN and END lines, Calendar always as version 1.0, and Convert passes the text alone, with
 * no options or file name. Each event becomes one data line per day it covers, read back through
 * the kStart, kEnd, kText, kAlarm, kAlarmFlag and kCategory indexes. The last test checks the
 * day-number arithmetic and the VDateTime parsing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdt_writer.hpp"
#include "conversion_support.hpp"
#include "test_support.hpp"
#include "vcal2qdt.hpp"
#include "vcc.hpp"

namespace download {
namespace {

using namespace dltest;
using Conversion = dltest::EventConversion;

// No file name is passed; the byte-exact test expects the title cal.vcs.
EventConversion Convert(const std::string& text) {
    return ConvertEvents(text);
}

std::string Calendar(const std::string& inside) {
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + inside + "END:VCALENDAR\r\n";
}

std::string Event(const std::string& lines) {
    return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n";
}

// Times are written as twelve digits and two blanks, and the text ends with the 0x1F separator.
// Fields with no value, such as the alarm time, stay bare between commas. The category field holds
// the hex form that the Categories test requires for the header MISC.
TEST(vCalendar2QDT, OneMeetingByteForByte) {
    const Conversion c =
        Convert(Calendar(Event("DTSTART:19990604T093000\r\nDTEND:19990604T103000\r\nSUMMARY:Meeting\r\n")));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.bytes,
              "<VELTA QDT DATA>\r\n"
              "<DATA TYPE>\r\nSCHEDULE\r\n</DATA TYPE>\r\n"
              "<TITLE>\r\ncal.vcs\r\n</TITLE>\r\n"
              "<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n"
              "<DESCRIPTION>\r\n\r\n</DESCRIPTION>\r\n"
              "<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n"
              "\"I\",\"ATTR\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\",\"ATTM\",\"SRPT\",\"LKTM\","
              "\"RPST\",\"CGR1\",\"QMEM\"\r\n"
              "\"T\",\"ATTRIBUTE\",\"START TIME\",\"END TIME\",\"ALARM TIME\",\"DESCRIPTION\","
              "\"ALARM FLAG\",\"REPEAT FLAG\",\"REPEAT LINK\",\"REPEAT INFO\",\"CATEGORY\","
              "\"Quick Memo\"\r\n"
              "\"D\",\" \",\"199906040930  \",\"199906041030  \",,\"Meeting\x1F\",\" \",\"00\",,,"
              "\"4D4953432E\",\r\n"
              "</DATA>\r\n");
}

TEST(vCalendar2QDT, DaysOfAnEvent) {
    using Days = std::vector<std::pair<std::string, std::string>>;
    // lines are the date lines of event x, and days are its expected start and end per line. An
    // empty days list expects no line for x: an end an hour before the start, a year of 2100 or
    // 1900, an empty or year-only DTSTART, or no DTSTART at all. Without DTEND the end field is
    // the start date alone, and a DTEND 59 seconds before a start in the same minute gives that
    // same line.
    const struct {
        std::string lines;
        Days days;
    } cases[] = {
        {"DTSTART:19990604T220000\r\nDTEND:19990606T013000\r\n",
         {{"199906042200  ", "199906042359  "},
          {"199906050000  ", "199906052359  "},
          {"199906060000  ", "199906060130  "}}},
        {"DTSTART:19990604\r\nDTEND:19990605\r\n",
         {{"19990604      ", "19990604      "}, {"19990605      ", "19990605      "}}},
        {"DTSTART:19990604T090000\r\n", {{"199906040900  ", "19990604      "}}},
        {"DTSTART:19990604T090059\r\nDTEND:19990604T090000\r\n", {{"199906040900  ", "19990604      "}}},
        {"DTSTART:1999-06-04T09:30:00\r\nDTEND:1999-06-04T10:30:00Z\r\n", {{"199906040930  ", "199906041030  "}}},
        // A time part shorter than six characters reads as midnight.
        {"DTSTART:19991231T2300\r\nDTEND:20000101T000000\r\n",
         {{"199912310000  ", "199912312359  "}, {"200001010000  ", "200001010000  "}}},
        {"DTSTART:20000228T120000\r\nDTEND:20000301T120000\r\n",
         {{"200002281200  ", "200002282359  "},
          {"200002290000  ", "200002292359  "},
          {"200003010000  ", "200003011200  "}}},
        // Minutes and hours past their range carry into the next unit.
        {"DTSTART:19990604T097500\r\nDTEND:19990604T250000\r\n",
         {{"199906041015  ", "199906042359  "}, {"199906050000  ", "199906050100  "}}},
        {"DTSTART:19990604T090000\r\nDTEND:19990604T080000\r\n", {}},
        {"DTSTART:19990605T090000\r\nDTEND:19990604T100000\r\n", {}},
        {"DTSTART:21000101T090000\r\n", {}},
        {"DTSTART:19000101T090000\r\n", {}},
        {"DTSTART:\r\n", {}},
        {"DTSTART:1999\r\n", {}},
        {"DTEND:19990604T090000\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Event y on a later date follows x, so the expected count is days plus one. The extra
        // line shows that conversion goes on even when x yields no line.
        const Conversion result =
            Convert(Calendar(Event("SUMMARY:x\r\n" + c.lines) + Event("SUMMARY:y\r\nDTSTART:20200101\r\n")));
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.lines.size(), c.days.size() + 1);
        for (size_t i = 0; i < c.days.size(); ++i) {
            // A multi-day event splits at midnight: 22:00 on the 4th to 01:30 on the 6th gives
            // 2200-2359, then a whole 0000-2359 day, then 0000-0130. A date without a time is
            // written as eight digits and six blanks.
            EXPECT_EQ(result.lines[i][kStart], c.days[i].first) << i;
            EXPECT_EQ(result.lines[i][kEnd], c.days[i].second) << i;
            EXPECT_EQ(result.lines[i][kText], "x\x1F");
        }
    }
}

// 1999-01-01 to 1999-02-14 spans 45 days, yet only 31 lines come out. The 31st is January 31 as a
// whole day, so the cut ends with no partial last day.
TEST(vCalendar2QDT, LongEventsStopAfter31Days) {
    const Conversion c =
        Convert(Calendar(Event("SUMMARY:trip\r\nDTSTART:19990101T100000\r\nDTEND:19990214T100000\r\n")));
    ASSERT_EQ(c.lines.size(), 31u);
    EXPECT_EQ(c.lines[30][kStart], "199901310000  ");
    EXPECT_EQ(c.lines[30][kEnd], "199901312359  ");
}

// An alarm at 08:30 on the event's first day marks only that day's line, with its time and a *
// flag; the second day's line has an empty alarm and a blank flag.
TEST(vCalendar2QDT, Alarms) {
    const std::string event = "SUMMARY:a\r\nDTSTART:19990604T090000\r\nDTEND:19990605T100000\r\n";
    Conversion c = Convert(Calendar(Event(event + "AALARM:19990604T083000;PT5M;2;\r\n")));
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0][kAlarm], "199906040830  ");
    EXPECT_EQ(c.lines[0][kAlarmFlag], "*");
    EXPECT_EQ(c.lines[1][kAlarm], "");
    EXPECT_EQ(c.lines[1][kAlarmFlag], " ");
    EXPECT_TRUE(c.warnings.empty());

    // An alarm on the day before the start, or one that does not parse, leaves every flag blank.
    // Each such event adds one warning, not one per line: two two-day events give four lines but
    // two warnings.
    c = Convert(Calendar(Event(event + "AALARM:19990603T083000\r\n") + Event(event + "AALARM:x\r\n")));
    ASSERT_EQ(c.lines.size(), 4u);
    for (const auto& line : c.lines) EXPECT_EQ(line[kAlarmFlag], " ");
    EXPECT_EQ(c.warnings, std::vector<std::string>(2, "Alarm error in vCalender data"));
    // The repeat flag 00 is still followed by its empty link and info fields after an alarm error.
    EXPECT_NE(c.bytes.find("\"00\",,,"), std::string::npos);
}

// Text is SUMMARY and DESCRIPTION, each followed by one 0x1F when present (even if empty), then
// LOCATION with none, in that order whatever the order of the lines. Tabs and control bytes become
// blanks, and a quoted-printable CR LF or LF becomes one 0x1F, as does an escaped \r\n.
TEST(vCalendar2QDT, TextOfAnEvent) {
    std::string sixty;
    for (int i = 1; i <= 60; ++i) sixty += "l" + std::to_string(i) + "\\n";
    const struct {
        std::string lines;
        std::string text;
    } cases[] = {
        {"SUMMARY:s\r\nDESCRIPTION:d\r\nLOCATION:l\r\n",
         "s\x1F"
         "d\x1Fl"},
        {"LOCATION:l\r\n", "l"},
        {"DESCRIPTION:d\r\nSUMMARY:s\r\n",
         "s\x1F"
         "d\x1F"},
        {"SUMMARY:\r\n", "\x1F"},
        {"SUMMARY:a\tb\x01"
         "c\r\n",
         "a b c\x1F"},
        {"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Ac\r\n",
         "a\x1F"
         "b\x1F"
         "c\x1F"},
        {"SUMMARY:" + std::string(1600, 'x') + "\r\n", std::string(1536, 'x')},
        {"SUMMARY:" + std::string(1535, 'x') + "\\r\\ny\r\n", std::string(1535, 'x') + "\x1F"},
    };
    // A 1600-byte summary is cut to 1536 bytes. With 1535 bytes before an escaped line break, the
    // 0x1F takes byte 1536 and the y after it is lost.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 60));
        const Conversion result = Convert(Calendar(Event(c.lines + "DTSTART:19990604\r\n")));
        ASSERT_EQ(result.lines.size(), 1u);
        EXPECT_EQ(result.lines[0][kText], c.text);
    }
    const Conversion result = Convert(Calendar(Event("SUMMARY:" + sixty + "\r\nDTSTART:19990604\r\n")));
    ASSERT_EQ(result.lines.size(), 1u);
    const std::string& text = result.lines[0][kText];
    EXPECT_EQ(std::count(text.begin(), text.end(), '\x1F'), 49);
    EXPECT_EQ(text.substr(text.size() - 4), "l49\x1F");

    // An event with no text at all fails the conversion, though a LOCATION alone is enough for a
    // line.
    EXPECT_FALSE(Convert(Calendar(Event("DTSTART:19990604\r\n"))).ok);
}

// The header category comes from the calendar's CATEGORIES, else from the first event's only, else
// MISC., cut to 16 bytes. Only the first item of a list counts, and an empty item or one of blanks
// and control bytes only counts as none. Every data line carries QdtHex of that header, never its
// own event's category: Private events under a Business calendar carry Business.
TEST(vCalendar2QDT, Categories) {
    const struct {
        std::string calendarLines;
        std::vector<std::string> eventCategories;
        std::string header;
    } cases[] = {
        {"", {"", ""}, "MISC."},
        {"CATEGORIES:Business\r\n", {"Private", "Private"}, "Business"},
        {"", {"Private", "Other"}, "Private"},
        {"CATEGORIES:twenty characters!!!\r\n", {""}, "twenty character"},
        {"CATEGORIES:\r\n", {",x"}, "MISC."},
        {"CATEGORIES:,Family\r\n", {"Work"}, "Work"},
        // Blanks and control bytes only: no header category, the first event's is taken.
        {"CATEGORIES:\x01\r\n", {"Work"}, "Work"},
        {"CATEGORIES;ENCODING=QUOTED-PRINTABLE:=20\r\n", {"Home"}, "Home"},
        {"", {"\t", "Other"}, "MISC."},
        // The end byte or a line break would end the header early and lose the events.
        {"",
         {"A\x1A"
          "B",
          "Other"},
         "A B"},
        {"CATEGORIES;ENCODING=QUOTED-PRINTABLE:A=0D=0A<DATA>\r\n", {"", ""}, "A  <DATA>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calendarLines);
        std::string events;
        for (const auto& category : c.eventCategories) {
            // An event whose expected category is empty gets no CATEGORIES line at all.
            events += Event("SUMMARY:e\r\nDTSTART:19990604\r\n" +
                            (category.empty() ? "" : "CATEGORIES:" + category + "\r\n"));
        }
        const Conversion result = Convert(Calendar(c.calendarLines + events));
        ASSERT_TRUE(result.ok);
        EXPECT_NE(result.bytes.find("<CATEGORY>\r\n" + c.header + "\r\n</CATEGORY>"), std::string::npos);
        ASSERT_EQ(result.lines.size(), c.eventCategories.size());
        for (const auto& line : result.lines) EXPECT_EQ(line[kCategory], QdtHex(c.header));
    }
}

// A calendar with only a CATEGORIES line is ok with no lines, but an empty one is not, and an
// event without DTSTART gives nothing. Text before the calendar fails the file, while text after
// it, even a second calendar, is ignored: one line only. A VTODO is not converted, and a VTIMEZONE
// or a VALARM inside an event does not stop the event.
TEST(vCalendar2QDT, WhichFilesConvert) {
    const struct {
        std::string text;
        bool ok;
        size_t lines;
    } cases[] = {
        {Calendar(""), false, 0},
        {Calendar("CATEGORIES:Home\r\n"), true, 0},
        {Calendar(Event("SUMMARY:a\r\n")), false, 0},
        {"BEGIN:VCARD\r\nN:a\r\nEND:VCARD\r\n" + Calendar(Event("SUMMARY:a\r\nDTSTART:19990604\r\n")), false, 0},
        {Calendar(Event("SUMMARY:a\r\nDTSTART:19990604\r\n")) + "BEGIN:VCARD\r\ntrailing", true, 1},
        {Calendar(Event("SUMMARY:a\r\nDTSTART:19990604\r\n")) + Calendar(Event("SUMMARY:b\r\nDTSTART:19990604\r\n")),
         true, 1},
        {Calendar("BEGIN:VTODO\r\nSUMMARY:t\r\nDTSTART:19990604\r\nEND:VTODO\r\n"), false, 0},
        {Calendar("BEGIN:VTIMEZONE\r\nTZID:x\r\nEND:VTIMEZONE\r\n" + Event("SUMMARY:a\r\nDTSTART:19990604\r\n")), true,
         1},
        {Calendar(Event("SUMMARY:a\r\nDTSTART:19990604\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n")), true, 1},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Conversion result = Convert(c.text);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.lines.size(), c.lines);
    }
    // A broken event ends a classic conversion with its reason, no longer with an exception.
    const EventConversion broken = Convert(Calendar(Event("SUMMARY;QUOTED-PRINTABLE:=G1\r\n")));
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(FirstUnfinished(broken.report), "line 1: with a quoted-printable escape cut short or broken");
}

// Day numbers count 0001-01-01 as 1 and 1970-01-01 as 719163. 2000 is a leap year and 1900 is not,
// and month 13 rolls into January of the next year. The loop checks the round trip on every 17th
// day from late 1899 to early 2101.
TEST(VDateTime, DayNumbersRoundTrip) {
    EXPECT_EQ(DayNumber(1, 1, 1), 1);
    EXPECT_EQ(DayNumber(1970, 1, 1), 719163);
    EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);
    EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 1);
    EXPECT_EQ(DayNumber(1999, 13, 1), DayNumber(2000, 1, 1));
    for (int n = DayNumber(1899, 12, 25); n < DayNumber(2101, 1, 5); n += 17) {
        int y = 0, m = 0, d = 0;
        DateOfDayNumber(n, y, m, d);
        EXPECT_EQ(DayNumber(y, m, d), n);
    }
    VDateTime t;
    // A date followed by a bare T parses without a time. A lowercase t is not taken as the time
    // separator, yet the date still parses with day 4.
    EXPECT_FALSE(t.Parse(""));
    EXPECT_TRUE(t.Parse("20240604T"));
    EXPECT_FALSE(t.hasTime);
    EXPECT_TRUE(t.Parse("20240604t101010"));
    EXPECT_FALSE(t.hasTime);
    EXPECT_EQ(t.day, 4);
}

}  // namespace
}  // namespace download
