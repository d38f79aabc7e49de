// Organizer records taken apart again: the layouts porter writes, read back field by field.
#include <gtest/gtest.h>

#include "record_fixture.hpp"
#include "record_layouts.hpp"

using namespace rvtool;
using rvtool_test::TestRecord;

namespace {

// The result pairs the index of the matched prefix in the given list with the text after it, and
// each value runs until a TAB that starts another listed prefix.
TEST(SplitPrefixed, ItemsAndValuesOfTabJoinedFields) {
    const std::vector<std::string_view> phones = {"H:", "B:", "F:", "O:", "M:", "P:"};
    struct Case {
        const char* why;
        std::string field;
        std::vector<std::pair<size_t, std::string>> items;
    };
    // A value's trailing TAB is dropped, a TAB that starts no prefix stays inside the value, and
    // the index follows the list, so "P:" gives 5 however many kinds come before it.
    const Case cases[] = {
        {"empty field: no items", "", {}},
        {"a home number keeps no trailing TAB", "H:555-1\t", {{0, "555-1"}}},
        {"a pager number comes without TAB", "P:777", {{5, "777"}}},
        {"all six kinds in the written order",
         "H:1\tB:2\tF:3\tO:4\tM:5\tP:6",
         {{0, "1"}, {1, "2"}, {2, "3"}, {3, "4"}, {4, "5"}, {5, "6"}}},
        {"a TAB not followed by a prefix belongs to the value", "H:1\text 2\tB:3\t", {{0, "1\text 2"}, {1, "3"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitPrefixed(c.field, phones), c.items) << c.why;

    // With the address prefixes, the TAB right after the prefix is dropped too, so "H:\t1 Main St
    // Town ST\t" yields only the street text.
    const std::vector<std::string_view> addresses = {"H:", "B:"};
    EXPECT_EQ(SplitPrefixed("H:\t1 Main St Town ST\tB:\tWork Rd\t", addresses),
              (std::vector<std::pair<size_t, std::string>>{{0, "1 Main St Town ST"}, {1, "Work Rd"}}));
    EXPECT_EQ(SplitPrefixed("B:\tline one\tline two\t", addresses),
              (std::vector<std::pair<size_t, std::string>>{{1, "line one\tline two"}}))
        << "a street of two lines (0x1F became TAB) stays one address";
}

TEST(ReadContact, NamePhonesMailsAndAddresses) {
    // The fields are a flag byte, the name as "family, given", the phones, the mails and the
    // addresses, and the id 7 is passed apart from the fields.
    TestRecord record(7, {"\x01", "Doe, John", "H:555-1\tB:555-2\tF:555-3\tM:555-5\tP:555-6",
                          "E1:pref@x.org\tE2:third@x.org\tE3:second@x.org", "H:\t1 Main St Town ST\tB:\tWork Rd\t"});
    std::optional<Contact> contact = ReadContact(*record);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->id, 7);
    EXPECT_EQ(contact->familyName, "Doe");
    EXPECT_EQ(contact->givenName, "John");
    // The five phones come in the order H, B, F, M, P with no O, so index 3 has to be Mobile and
    // index 4 the pager.
    ASSERT_EQ(contact->phones.size(), 5u);
    EXPECT_EQ(contact->phones[0].kind, PhoneKind::Home);
    EXPECT_EQ(contact->phones[3].kind, PhoneKind::Mobile);
    EXPECT_EQ(contact->phones[4].number, "555-6");
    // The mails therefore come out in slot order E1, E3, E2.
    EXPECT_EQ(contact->emails, (std::vector<std::string>{"pref@x.org", "second@x.org", "third@x.org"}))
        << "the organizer's E2 slot holds the card's third address";
    EXPECT_EQ(contact->homeAddress, "1 Main St Town ST");
    EXPECT_EQ(contact->workAddress, "Work Rd");

    // With no comma in the name, the whole name goes into familyName.
    TestRecord givenOnly(8, {"\x01", "Jane", "", "", ""});
    EXPECT_EQ(ReadContact(*givenOnly)->familyName, "Jane") << "a name without comma is the whole name";
    TestRecord short3(9, {"\x01", "x", ""});
    EXPECT_FALSE(ReadContact(*short3)) << "a contact has five fields";
}

TEST(ReadAppointment, PackedBcdDatesAndTimes) {
    struct Case {
        const char* why;
        std::string flag, when;
        bool valid;
        bool alarm = false;
        int year = 0, month = 0, day = 0;
        const char* start = "";  // "hh:mm" or ""
        const char* end = "";
    };
    // The eight bytes are packed BCD: each nibble is one decimal digit, so byte 0x15 reads 15. Two
    // year bytes come first, then month, day, start hour and minute, and end hour and minute, and
    // 0xFF pairs mean there is no time.
    const Case cases[] = {
        {"start and end on the day", "\x01", std::string("\x19\x99\x12\x31\x15\x30\x17\x00", 8), true, false, 1999, 12,
         31, "15:30", "17:00"},
        {"alarm byte 0x41", "\x41", std::string("\x20\x07\x06\x04\x09\x00\xFF\xFF", 8), true, true, 2007, 6, 4, "09:00",
         ""},
        {"no start time: an all-day entry", "\x01", std::string("\x20\x00\x02\x29\xFF\xFF\xFF\xFF", 8), true, false,
         2000, 2, 29, "", ""},
        {"a nibble that is no digit", "\x01", std::string("\x20\x0A\x01\x01\xFF\xFF\xFF\xFF", 8), false},
        {"month 13", "\x01", std::string("\x20\x00\x13\x01\xFF\xFF\xFF\xFF", 8), false},
        {"seven date bytes", "\x01", std::string("\x20\x00\x01\x01\xFF\xFF\xFF", 7), false},
    };
    for (const Case& c : cases) {
        TestRecord record(3, {c.flag, c.when, "Meeting\tRoom 4"});
        std::optional<Appointment> entry = ReadAppointment(*record);
        // ASSERT stops the whole test at the first wrong validity, so the field checks below never
        // run on a refused entry.
        ASSERT_EQ(entry.has_value(), c.valid) << c.why;
        if (!c.valid) continue;
        EXPECT_EQ(entry->alarm, c.alarm) << c.why;
        // The date is compared as one yyyymmdd number so that a mismatch shows in one line; for
        // example year 1, month 2, day 3 gives 10203.
        EXPECT_EQ(entry->year * 10000 + entry->month * 100 + entry->day, c.year * 10000 + c.month * 100 + c.day)
            << c.why;
        // Formats an optional time as a zero-padded "hh:mm", so hour 9 and minute 0 give "09:00",
        // and no value gives "", which matches the cases' empty start or end.
        auto show = [](const std::optional<ClockTime>& t) {
            return t ? std::to_string(t->hour / 10) + std::to_string(t->hour % 10) + ":" +
                           std::to_string(t->minute / 10) + std::to_string(t->minute % 10)
                     : std::string();
        };
        EXPECT_EQ(show(entry->start), c.start) << c.why;
        EXPECT_EQ(show(entry->end), c.end) << c.why;
        EXPECT_EQ(entry->text, "Meeting\tRoom 4");
    }
}

TEST(ReadAnniversaryAndMemo, MonthDayAndTexts) {
    // The anniversary's month and day are BCD bytes as well, and 0x29 reads 29. The 29th of
    // February is accepted because no year is given that could rule it out.
    TestRecord leap(4, {"\x01", "\x02\x29", "Birthday"});
    std::optional<Anniversary> day = ReadAnniversary(*leap);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->month, 2);
    EXPECT_EQ(day->day, 29);
    EXPECT_EQ(day->text, "Birthday");
    // 0x30 reads 30, a day February never has.
    TestRecord bad(5, {"\x01", "\x02\x30", "x"});
    EXPECT_FALSE(ReadAnniversary(*bad)) << "30 February";

    TestRecord memo(6, {"\x01", "Title", "Body\ttext"});
    std::optional<Memo> m = ReadMemo(*memo);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, "Title");
    EXPECT_EQ(m->body, "Body\ttext");

    // This record has three fields that carry no data, the first with 0xFFFFFFFF in its second
    // member, and ReadMemo has to refuse it rather than read through the null pointers.
    KSCFIELD empty[3] = {
        {KSC_FIELD_SIZE, 0xFFFFFFFFu, nullptr}, {KSC_FIELD_SIZE, 0, nullptr}, {KSC_FIELD_SIZE, 0, nullptr}};
    KSCDBREC none{KSC_DBREC_SIZE, 3, 1, empty};
    EXPECT_FALSE(ReadMemo(none)) << "the organizer's empty reply for an unknown id";
}

}  // namespace
