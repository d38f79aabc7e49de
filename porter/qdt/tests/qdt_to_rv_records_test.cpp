// The record conversion for RV organizers: the text functions and each layout's bytes.
#include "qdt/qdt_to_rv.hpp"
#include "qdt/record_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdt::CQdtToRv;

const std::string kVersion = "Velta Download Data V1.0";

// Wraps a value in double quotes without escaping any quote inside it, so a value that holds a
// quote reaches the section as written.
std::string Quoted(const std::string& value) {
    return "\"" + value + "\"";
}

// A data section of one application: the item line's tags, then one data line per row of
// values (each quoted).
std::string Section(char letter, const std::vector<std::string>& tags,
                    const std::vector<std::vector<std::string>>& rows) {
    // Both lines start with their marker field and get one field per tag, so the title count
    // always equals the item count; each title is only a placeholder.
    std::string items = "\"I\"", titles = "\"T\"";
    for (const std::string& tag : tags) {
        items += "," + Quoted(tag);
        titles += ",\"t\"";
    }
    // The four header lines in order: version, the application line with the letter and a blank
    // third field, then the item and title lines, each ended by CR LF.
    std::string text = kVersion + "\r\n\"C\",\"" + letter + "\",\" \"\r\n" + items + "\r\n" + titles + "\r\n";
    for (const auto& row : rows) {
        std::string line = "\"D\"";
        for (const std::string& value : row) line += "," + Quoted(value);
        text += line + "\r\n";
    }
    // 0x1A closes the section, as the container hands it over.
    return text + "\x1a";
}

// Maps a letter to the type code given to Open: D to 0, A to 1, M to 2, and any other letter (here
// E) to 3.
int TypeOf(char letter) {
    return letter == 'D' ? 0 : letter == 'A' ? 1 : letter == 'M' ? 2 : 3;
}

// The fields of a record as byte strings, after checking the record's frame.
std::vector<std::string> Fields(const KSCDBREC* record) {
    std::vector<std::string> fields;
    // A null record gives no fields, so a failed conversion shows up as a size mismatch in the
    // caller instead of a crash.
    if (record == nullptr) return fields;
    // Every record must carry a size of 16 and the record id 0xFFFF, and every field a size of 12.
    EXPECT_EQ(record->dwSize, 16u);
    EXPECT_EQ(record->wRecordId, 0xFFFF);
    for (uint32_t i = 0; i < record->dwFieldCount; ++i) {
        const KSCFIELD& field = record->lpFields[i];
        EXPECT_EQ(field.dwSize, 12u);
        const char* data = static_cast<const char*>(field.lpData);
        // Reads the byte just past the length, so each field, the binary date fields included,
        // must be followed by a NUL.
        EXPECT_EQ(data[field.dwLength], '\0') << "field " << i << " ends in a NUL";
        // Builds the string from the explicit length, so zero bytes inside a field (such as the
        // BCD 0x00 for minutes) survive.
        fields.emplace_back(data, field.dwLength);
    }
    return fields;
}

// The fields of the first record of a one-line section.
std::vector<std::string> Convert(char letter, const std::vector<std::string>& tags,
                                 const std::vector<std::string>& values) {
    // The converter is local, but the fields are copied into strings, so they outlive the record
    // block it owns.
    CQdtToRv converter;
    // {values} makes a section with a single data line.
    EXPECT_TRUE(converter.Open(TypeOf(letter), Section(letter, tags, {values})));
    return Fields(converter.GetFirstRecord());
}

// Takes ints so byte values such as 0xFF read plainly; each one is narrowed to char.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int b : bytes) text += static_cast<char>(b);
    return text;
}

// CleanText maps 0x1F to TAB, drops every other byte below 0x20 (TAB and CR included) and 0x7F,
// and keeps bytes 0x80 and above.
TEST(RecordText, CleanTextTurnsLineBreaksIntoTabsAndDropsControls) {
    // The literals are split after each \x escape so that the letter after it is not read as one
    // more hex digit.
    struct Case {
        std::string in, out;
        const char* why;
    } cases[] = {
        {"a\x1f"
         "b",
         "a\tb", "0x1F is the QDT line break"},
        {std::string("a\x01\t\r\x7f"
                     "b",
                     6),
         "ab", "other controls and DEL go"},
        {"\x80\xff~ ", "\x80\xff~ ", "high bytes, tilde and blank stay"},
        {"", "", "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(qdt::CleanText(c.in), c.out) << c.why;
}

// Each non-digit becomes a blank instead of being removed, so the fixed column positions of a date
// string stay where they were.
TEST(RecordText, DigitsOnlyKeepsTheLength) {
    EXPECT_EQ(qdt::DigitsOnly("1999/12/31 15:30"), "1999 12 31 15 30");
    EXPECT_EQ(qdt::DigitsOnly("20000101      "), "20000101      ");
}

// IsValidDate takes YYYYMMDD with years 1901 to 2099 and a day count per month, with 29 February
// only in leap years. IsValidMonthDay takes MMDD plus a leap flag. IsValidTime takes HHMM, hours
// 00 to 23 and minutes 00 to 59.
TEST(RecordText, DatesMonthDaysAndTimes) {
    struct Case {
        std::string date;
        bool valid;
        const char* why;
    } dates[] = {
        {"19991231", true, "ordinary"},       {"19000101", false, "1900 is before the range"},
        {"21000101", false, "2100 is after"}, {"19010101", true, "first year"},
        {"20991231", true, "last year"},      {"20000229", true, "2000 is a leap year"},
        {"20010229", false, "2001 is not"},   {"20040230", false, "no 30 February"},
        {"19991301", false, "month 13"},      {"19990431", false, "30 days in April"},
        {"19990100", false, "day 0"},         {"1999 231", false, "a blank"},
    };
    for (const Case& c : dates) EXPECT_EQ(qdt::IsValidDate(c.date), c.valid) << c.date << ": " << c.why;
    EXPECT_TRUE(qdt::IsValidMonthDay("0229", true));
    EXPECT_FALSE(qdt::IsValidMonthDay("0229", false));
    EXPECT_FALSE(qdt::IsValidMonthDay("0001", true));
    struct TimeCase {
        std::string time;
        bool valid;
    } times[] = {{"0000", true}, {"2359", true}, {"2400", false}, {"1260", false}, {"12 0", false}, {"    ", false}};
    for (const TimeCase& c : times) EXPECT_EQ(qdt::IsValidTime(c.time), c.valid) << c.time;
}

// Each pair of hex digits, in either case, becomes one byte: "1999aFfF" gives 0x19 0x99 0xAF 0xFF,
// the four bytes the buffer holds.
TEST(RecordText, HexToBytesPacksPairs) {
    uint8_t bytes[4] = {};
    qdt::HexToBytes("1999aFfF", 4, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), Bytes({0x19, 0x99, 0xAF, 0xFF}));
}

// The 21 tags in column order; Contact places each value by its tag's position in this list.
const std::vector<std::string> kContactTags = {"ATTR", "NAME", "NAM2", "TEL1", "TEL2", "FAX2", "TEL4",
                                               "CPS1", "PGR1", "IDN1", "IDN2", "IDN3", "STR1", "CTY1",
                                               "ADR1", "STR2", "CTY2", "ADR2", "OFCE", "RMRK", "QMEM"};

// A contact with the given tags set and every other one empty.
std::vector<std::string> Contact(const std::vector<std::pair<std::string, std::string>>& set) {
    // Tags not in the set stay empty; a tag name not in the list is ignored.
    std::vector<std::string> values(kContactTags.size());
    for (const auto& [tag, value] : set)
        for (size_t i = 0; i < kContactTags.size(); ++i)
            if (kContactTags[i] == tag) values[i] = value;
    return Convert('A', kContactTags, values);
}

// Field 1 is "last, first". Field 2 holds the phones as H B F O M P, each followed by a TAB except
// the pager. Field 3 holds the e-mails with IDN2 and IDN3 swapped, a TAB after each but the third.
// Field 4 holds the home and work groups: "H:" or "B:", a TAB, street, city and state joined by
// blanks, then a TAB.
TEST(ContactRecord, FieldsAsTheOrganizerKeepsThem) {
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::string>> set;
        std::vector<std::string> fields;  // fields 1 to 4
    } cases[] = {
        {"last and first name", {{"NAME", "X"}, {"NAM2", "Y"}}, {"X, Y", "", "", ""}},
        {"first name alone", {{"NAM2", "Y"}}, {"Y", "", "", ""}},
        {"last name alone", {{"NAME", "X"}}, {"X", "", "", ""}},
        {"only a pager: no TAB after it", {{"PGR1", "555"}}, {"", "P:555", "", ""}},
        {"only home: a TAB after it", {{"TEL1", "123"}}, {"", "H:123\t", "", ""}},
        {"every phone in its order",
         {{"TEL1", "1"}, {"TEL2", "2"}, {"FAX2", "3"}, {"TEL4", "4"}, {"CPS1", "5"}, {"PGR1", "6"}},
         {"", "H:1\tB:2\tF:3\tO:4\tM:5\tP:6", "", ""}},
        {"e-mail 2 and 3 swap places",
         {{"IDN1", "a@x"}, {"IDN2", "b@x"}, {"IDN3", "c@x"}},
         {"", "", "E1:a@x\tE2:c@x\tE3:b@x", ""}},
        {"only e-mail 1", {{"IDN1", "a@x"}}, {"", "", "E1:a@x\t", ""}},
        {"city alone", {{"CTY1", "Bonn"}}, {"", "", "", "H:\tBonn\t"}},
        {"street and state", {{"STR1", "Main St"}, {"ADR1", "NY"}}, {"", "", "", "H:\tMain St NY\t"}},
        {"home and work",
         {{"STR1", "a"}, {"CTY1", "b"}, {"ADR1", "c"}, {"CTY2", "d"}, {"ADR2", "e"}},
         {"", "", "", "H:\ta b c\tB:\td e\t"}},
        {"unused tags stay out", {{"OFCE", "Acme"}, {"RMRK", "note"}}, {"", "", "", ""}},
        {"line breaks become TABs, controls go",
         {{"NAME",
           "a\x1f"
           "b\x02"}},
         {"a\tb", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> fields = Contact(c.set);
        ASSERT_EQ(fields.size(), 5u);
        // With ATTR left empty, the attribute field comes out as 0x01.
        EXPECT_EQ(fields[0], "\x01");
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.end()), c.fields);
    }
}

// Column order for schedule sections; each test row fills them by position.
const std::vector<std::string> kScheduleTags = {"ATTR", "TIM1", "TIM2", "ALRM", "MEM1", "ATTM", "SRPT"};

// Field 1 is eight packed BCD bytes: start date, start time, end time. For example, "199912311530"
// ending at 1700 gives 19 99 12 31 15 30 17 00. An end that is missing, earlier, on another day or
// holds separators becomes FF FF. A start without a valid time makes all four time bytes FF.
TEST(ScheduleRecord, DateTimesBecomePackedBcd) {
    struct Case {
        const char* why;
        std::string start, end, alarm;
        std::string when;  // field 1
        char attribute;
    } cases[] = {
        {"start and end", "199912311530  ", "199912311700  ", "*",
         Bytes({0x19, 0x99, 0x12, 0x31, 0x15, 0x30, 0x17, 0x00}), 0x41},
        {"no end", "199912311530  ", "", "1", Bytes({0x19, 0x99, 0x12, 0x31, 0x15, 0x30, 0xFF, 0xFF}), 0x41},
        {"end before the start", "199912311530  ", "199912311500  ", " ",
         Bytes({0x19, 0x99, 0x12, 0x31, 0x15, 0x30, 0xFF, 0xFF}), 0x01},
        {"end equal to the start", "199912311530  ", "199912311530  ", "0",
         Bytes({0x19, 0x99, 0x12, 0x31, 0x15, 0x30, 0x15, 0x30}), 0x01},
        {"end on another day", "199912311530  ", "200001011700  ", "Y",
         Bytes({0x19, 0x99, 0x12, 0x31, 0x15, 0x30, 0xFF, 0xFF}), 0x01},
        {"no start time, whatever the end", "19991231      ", "199912311700  ", "",
         Bytes({0x19, 0x99, 0x12, 0x31, 0xFF, 0xFF, 0xFF, 0xFF}), 0x01},
        {"start hour 24 counts as no time", "199912312400  ", "", "*",
         Bytes({0x19, 0x99, 0x12, 0x31, 0xFF, 0xFF, 0xFF, 0xFF}), 0x41},
        {"29 February 2000", "200002291200  ", "", "", Bytes({0x20, 0x00, 0x02, 0x29, 0x12, 0x00, 0xFF, 0xFF}), 0x01},
        {"separators in the end count as blanks", "199912311530  ", "1999-12-311700", "",
         Bytes({0x19, 0x99, 0x12, 0x31, 0x15, 0x30, 0xFF, 0xFF}), 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> fields =
            Convert('D', kScheduleTags, {" ", c.start, c.end, "", "Meet\x1fRoom 1", c.alarm, "00"});
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[0], std::string(1, c.attribute));
        EXPECT_EQ(fields[1], c.when);
        // The memo's 0x1F becomes a TAB, as CleanText does.
        EXPECT_EQ(fields[2], "Meet\tRoom 1");
    }
}

// A start without a valid date (out of range, a day the month lacks, separators, the date alone
// without its blanks, or empty) yields no record and error code -100.
TEST(ScheduleRecord, InvalidStartDatesEndTheSeries) {
    const char* starts[] = {
        "190001011200  ", "210001011200  ", "200002301200  ", "200102291200  ", "1999/12/31 15:30", "19991231", ""};
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        CQdtToRv converter;
        ASSERT_TRUE(converter.Open(0, Section('D', kScheduleTags, {{" ", start, "", "", "x", "", ""}})));
        EXPECT_EQ(converter.GetFirstRecord(), nullptr);
        EXPECT_EQ(converter.ErrorCode(), -100);
    }
}

// The date is checked as a month and day alone, so 29 February passes in 2001 and the year 1800
// passes too; field 1 is the two BCD bytes MM DD.
TEST(AnniversaryRecord, MonthAndDayWithoutTheYear) {
    const std::vector<std::string> tags = {"ATTR", "ANN1", "MEM1"};
    std::vector<std::string> fields = Convert('E', tags, {" ", "20010229      ", "Leap day"});
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "\x01");
    EXPECT_EQ(fields[1], Bytes({0x02, 0x29}));  // 29 February in any year
    EXPECT_EQ(fields[2], "Leap day");
    EXPECT_EQ(Convert('E', tags, {" ", "18000704      ", "x"})[1], Bytes({0x07, 0x04}));

    // A missing day, month 13, a value too short, and separators each stop the series with -100.
    for (const char* day : {"20010230      ", "20011301      ", "200107", "2001-07-04 0000"}) {
        CQdtToRv converter;
        ASSERT_TRUE(converter.Open(3, Section('E', tags, {{" ", day, "x"}})));
        EXPECT_EQ(converter.GetFirstRecord(), nullptr) << day;
        EXPECT_EQ(converter.ErrorCode(), -100) << day;
    }
}

// The title and text share a budget of 2048 bytes, and the title takes its share first. For
// example, a 5-byte title leaves 2043 for a 3000-byte text, and a 2100-byte title is cut to 2048
// and leaves the text empty. The DATE column does not appear, so there are three fields.
TEST(MemoRecord, TitleAndTextShareTheTextLimit) {
    const std::vector<std::string> tags = {"ATTR", "TTL1", "MEM1", "DATE"};
    struct Case {
        const char* why;
        std::string title, text;
        size_t titleLength, textLength;
    } cases[] = {
        {"short", "Shopping",
         "milk\x1f"
         "eggs",
         8, 9},
        {"long text cut to what the title left", "Title", std::string(3000, 'm'), 5, 2048 - 5},
        {"title alone over the limit leaves the text empty", std::string(2100, 't'), "text", 2048, 0},
        {"title exactly at the limit", std::string(2048, 't'), "text", 2048, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> fields = Convert('M', tags, {" ", c.title, c.text, ""});
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[0], "\x01");
        EXPECT_EQ(fields[1].size(), c.titleLength);
        EXPECT_EQ(fields[2].size(), c.textLength);
    }
    EXPECT_EQ(Convert('M', tags,
                      {" ", "T",
                       "milk\x1f"
                       "eggs",
                       ""})[2],
              "milk\teggs");
}

// The 2048 budget runs across fields in order: a 2040-byte name plus "H:123456" (8 bytes) uses it
// all up, so the e-mail field stays empty.
TEST(ContactRecord, TextLimitRunsAcrossTheFields) {
    std::vector<std::string> fields = Contact({{"NAME", std::string(2040, 'n')}, {"TEL1", "123456"}, {"IDN1", "a@x"}});
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[1].size(), 2040u);
    EXPECT_EQ(fields[2], "H:123456");  // the 2,048th character; its TAB is dropped
    EXPECT_EQ(fields[3], "");
}

// Both calls return the same record and the same field buffers, so a caller must copy a record
// before moving on. The row dated 30 February ends the series, and the row after it is never
// reached.
TEST(RecordSeries, RecordsInFileOrderOnOneReusedBlock) {
    CQdtToRv converter;
    ASSERT_TRUE(converter.Open(0, Section('D', kScheduleTags,
                                          {{" ", "199912311530  ", "", "", "first", "", ""},
                                           {" ", "20000101      ", "", "", "second", "", ""},
                                           {" ", "20000230      ", "", "", "bad date", "", ""},
                                           {" ", "20000301      ", "", "", "after it", "", ""}})));
    KSCDBREC* first = converter.GetFirstRecord();
    ASSERT_NE(first, nullptr);
    // Keeps the field's data pointer to show that the next record reuses it.
    const void* data = first->lpFields[2].lpData;
    EXPECT_EQ(Fields(first)[2], "first");
    KSCDBREC* second = converter.GetNextRecord();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->lpFields[2].lpData, data);  // the first record's bytes are overwritten
    EXPECT_EQ(Fields(second)[2], "second");
    // A good record leaves the error code at 0.
    EXPECT_EQ(converter.ErrorCode(), 0);
    EXPECT_EQ(converter.GetNextRecord(), nullptr);
    EXPECT_EQ(converter.ErrorCode(), -100);

    // A second download starts again from the first line; the error code stays.
    ASSERT_EQ(converter.GetFirstRecord(), first);
    EXPECT_EQ(Fields(first)[2], "first");
    EXPECT_EQ(converter.ErrorCode(), -100);
}

// A null from GetNextRecord with error code 0 marks a normal end, unlike the -100 of a rejected
// line.
TEST(RecordSeries, EndsAfterTheLastLine) {
    CQdtToRv converter;
    EXPECT_EQ(converter.GetNextRecord(), nullptr);  // nothing before the first
    ASSERT_TRUE(converter.Open(2, Section('M', {"ATTR", "TTL1", "MEM1"}, {{" ", "a", "b"}})));
    ASSERT_NE(converter.GetFirstRecord(), nullptr);
    EXPECT_EQ(converter.GetNextRecord(), nullptr);
    EXPECT_EQ(converter.ErrorCode(), 0);
}

TEST(RecordSeries, EachLineIsSplitAsOpenAcceptedIt) {
    // A value holding a quote, a blank and a comma: the line is accepted by its strict split,
    // and that split is what reaches the record. A tag given twice takes the later column.
    const std::string section = kVersion +
                                "\r\n\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\",\"TTL1\"\r\n"
                                "\"T\",\"a\",\"b\",\"c\",\"d\"\r\n"
                                "\"D\",\" \",\"ignored\",\"He said \"hi\" , ok\",  bare title  \r\n\x1a";
    CQdtToRv converter;
    ASSERT_TRUE(converter.Open(2, section));
    std::vector<std::string> fields = Fields(converter.GetFirstRecord());
    ASSERT_EQ(fields.size(), 3u);
    // The unquoted last column loses its surrounding blanks; the earlier TTL1 column ("ignored")
    // is not used.
    EXPECT_EQ(fields[1], "bare title");
    EXPECT_EQ(fields[2], "He said \"hi\" , ok");
}

}  // namespace
