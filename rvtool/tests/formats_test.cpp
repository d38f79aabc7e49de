// The export files: vCard 3.0, iCalendar 2.0 and memo text, UTF-8 from the organizer's
// Windows-1252 texts.
#include <gtest/gtest.h>

#include "charset.hpp"
#include "export_formats.hpp"

using namespace rvtool;

namespace {

TEST(Charset, Windows1252BecomesUtf8) {
    // Bytes above 0x7F become two- or three-byte UTF-8 sequences, while ASCII bytes pass
    // unchanged.
    EXPECT_EQ(Cp1252ToUtf8("Caf\xE9 \x80 5"), "Caf\xC3\xA9 \xE2\x82\xAC 5");
    EXPECT_EQ(Cp1252ToUtf8("M\xFCller \x8A"), "M\xC3\xBCller \xC5\xA0");
    // The unassigned byte becomes the three-byte replacement character, and the bytes around it
    // stay in place.
    EXPECT_EQ(Cp1252ToUtf8("a\x81"
                           "b"),
              "a\xEF\xBF\xBD"
              "b")
        << "0x81 has no character";
    // Each of the 5000 bytes becomes two, giving 10000. A conversion cut off at a buffer's size
    // would give less.
    EXPECT_EQ(Cp1252ToUtf8(std::string(5000, '\xE9')).size(), 10000u) << "longer than one conversion buffer";
}

TEST(ContentLines, FoldingAndEscaping) {
    EXPECT_EQ(FoldLine("N:short"), "N:short\r\n");
    std::string longLine = "NOTE:" + std::string(100, 'a');
    std::string folded = FoldLine(longLine);
    // A line longer than 75 octets keeps its first 75, then continues after CRLF and one space.
    EXPECT_EQ(folded.substr(0, 75), longLine.substr(0, 75));
    EXPECT_EQ(folded.substr(75, 3), "\r\n ");
    // 37 two-byte characters after "X:": the 37th would lie across octets 75 and 76.
    std::string utf8 = "X:" + std::string(37 * 2, '\0');
    // Each pair of NUL bytes after "X:" is replaced by one two-byte character.
    for (size_t i = 2; i < utf8.size(); i += 2) utf8.replace(i, 2, "\xC3\xA9");
    std::string wrapped = FoldLine(utf8);
    size_t cut = wrapped.find("\r\n ");
    ASSERT_NE(cut, std::string::npos);
    // "X:" plus 36 whole characters is 2 + 72 = 74 octets, so the fold falls at 74 rather than 75.
    EXPECT_EQ(cut, 74u) << "the fold comes before a character, never inside it";
    // Semicolon, comma and backslash each gain a backslash, and a newline becomes backslash-n.
    EXPECT_EQ(EscapeText("a;b,c\\d\ne"), "a\\;b\\,c\\\\d\\ne");
}

TEST(VCard, ContactBecomesVersion30Card) {
    Contact c;
    c.id = 3;
    c.familyName = "M\xFCller";
    c.givenName = "Anna";
    c.phones = {{PhoneKind::Home, "555-1"}, {PhoneKind::Fax, "555-3"}, {PhoneKind::Mobile, "555-5"}};
    c.emails = {"a@x.org", "b@x.org"};
    c.homeAddress = "1 Main St\tTown ST";
    std::string card = ContactsToVCard({c});
    // N lists the family name first, FN the given name first, and only the first email carries
    // PREF. The TAB in the home address becomes an escaped newline in the street part.
    const char* expected =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Anna;;;\r\nFN:Anna M\xC3\xBCller\r\n"
        "TEL;TYPE=HOME,VOICE:555-1\r\nTEL;TYPE=FAX:555-3\r\nTEL;TYPE=CELL,CAR:555-5\r\n"
        "EMAIL;TYPE=INTERNET,PREF:a@x.org\r\nEMAIL;TYPE=INTERNET:b@x.org\r\n"
        "ADR;TYPE=HOME:;;1 Main St\\nTown ST;;;;\r\nEND:VCARD\r\n";
    EXPECT_EQ(card, expected);
}

TEST(ICalendar, ScheduleEntriesWithTimesAllDayAndAlarm) {
    Appointment timed;
    timed.id = 1;
    timed.year = 1999, timed.month = 12, timed.day = 31;
    timed.start = ClockTime{15, 30};
    timed.end = ClockTime{17, 0};
    timed.alarm = true;
    // The first TAB-separated part becomes SUMMARY and the rest DESCRIPTION, with its comma
    // escaped. The trailing TAB adds no empty line.
    timed.text = "Meeting\tRoom 4, floor 2\t";
    Appointment allDay;
    allDay.id = 2;
    allDay.year = 2000, allDay.month = 2, allDay.day = 29;
    allDay.text = "Holiday";
    // DTSTAMP is the stamp passed in, so the output is fixed. UID joins the id and the date.
    std::string cal = ScheduleToICalendar({timed, allDay}, "20260101T000000Z");
    EXPECT_EQ(cal.rfind("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", 0), 0u);
    EXPECT_NE(cal.find("UID:schedule-1-19991231@rvtool\r\nDTSTAMP:20260101T000000Z\r\n"
                       "DTSTART:19991231T153000\r\nDTEND:19991231T170000\r\n"
                       "SUMMARY:Meeting\r\nDESCRIPTION:Room 4\\, floor 2\r\n"
                       "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Meeting\r\n"
                       "TRIGGER;RELATED=START:PT0S\r\nEND:VALARM\r\nEND:VEVENT\r\n"),
              std::string::npos)
        << cal;
    // An all-day entry ends on the next day as a DATE value, here from the leap day to 2000-03-01.
    EXPECT_NE(cal.find("DTSTART;VALUE=DATE:20000229\r\nDTEND;VALUE=DATE:20000301\r\nSUMMARY:Holiday\r\nEND:VEVENT"),
              std::string::npos)
        << cal;
    EXPECT_EQ(cal.substr(cal.size() - 15), "END:VCALENDAR\r\n");
}

TEST(ICalendar, AnniversariesAreYearlyAllDayEvents) {
    // Anniversaries carry no year, so they are dated in 2000, where 29 February exists, and repeat
    // yearly. 31 December ends on 2001-01-01.
    std::string cal =
        AnniversariesToICalendar({{5, 12, 31, "New year's eve"}, {6, 2, 29, "Leap day"}}, "20260101T000000Z");
    EXPECT_NE(cal.find("DTSTART;VALUE=DATE:20001231\r\nDTEND;VALUE=DATE:20010101\r\nRRULE:FREQ=YEARLY\r\n"),
              std::string::npos)
        << cal;
    EXPECT_NE(cal.find("DTSTART;VALUE=DATE:20000229\r\nDTEND;VALUE=DATE:20000301\r\n"), std::string::npos);
    EXPECT_NE(cal.find("SUMMARY:New year's eve\r\n"), std::string::npos);
}

TEST(MemoText, TitleTextAndBlankLineBetween) {
    // TABs in a body become newlines, and a blank line separates memos. The empty body adds no
    // line after its title.
    EXPECT_EQ(MemosToText({{1, "Shopping", "milk\tbread"}, {2, "Caf\xE9", ""}}),
              "Shopping\nmilk\nbread\n\nCaf\xC3\xA9\n");
}

}  // namespace
