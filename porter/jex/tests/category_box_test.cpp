// Category boxes, the DM category-column rewrite, the application line and the model table.
#include <gtest/gtest.h>

#include "jex/category_box.hpp"
#include "jex/classify.hpp"

namespace {

using namespace jex;

// Writes width bytes big-endian: 0x0102 with width 2 appends 01 02.
void PutBe(std::string& out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
// Reads width big-endian bytes starting at at, the inverse of PutBe.
uint32_t Be(const std::string& s, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

// A box as the organizer lays it out: text head, H+1 marker, H+5 offset k, the record at
// H+9+k with its three size fields (each counting the bytes after itself), the entries.
struct Entry {
    // The tests mark a used entry with 0xF0 and a free one with 0xFF; a free entry may still carry
    // a name.
    uint8_t state;
    std::string name;
};
// With the default k = 4 the head "S1:ADDRCTG1.BOX\r\n" is 17 bytes, the marker 0x49 sits at 18, k
// at 22 to 25, k filler bytes follow and the record starts at 30. The record holds "CTG1", a
// 4-byte size at +4, a 4-byte size at +14, a 2-byte size at +20 and the entry count at +22; each
// entry takes its name's length plus 3 bytes.
std::string Box(const std::vector<Entry>& entries, uint32_t k = 4) {
    std::string box = "S1:ADDRCTG1.BOX\r\n";
    const size_t h = box.size();
    box += std::string("\x00\x49\x00\x00\x00", 5);
    PutBe(box, k, 4);
    box += std::string(k, '\x01');
    const size_t r = box.size();
    box += "CTG1";
    PutBe(box, 0, 4);
    box += std::string(6, '\0');
    PutBe(box, 0, 4);
    box += std::string(2, '\0');
    PutBe(box, 0, 2);
    box.push_back(static_cast<char>(entries.size()));
    for (const Entry& e : entries) {
        box.push_back(static_cast<char>(e.state));
        box.push_back(static_cast<char>(e.name.size()));
        box += e.name;
        box.push_back('\0');
    }
    // Overwrites width bytes in place big-endian; the sizes are filled in only once all entries
    // are appended, since each counts the bytes after its own field.
    auto set = [&](size_t at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            box[at + static_cast<size_t>(width - 1 - i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    set(r + 4, static_cast<uint32_t>(box.size() - (r + 8)), 4);
    set(r + 14, static_cast<uint32_t>(box.size() - (r + 18)), 4);
    set(r + 20, static_cast<uint32_t>(box.size() - (r + 22)), 2);
    (void)h;
    return box;
}

TEST(CategoryBox, ReadsEntriesByPosition) {
    // An offset of 7 moves the record away from where k = 4 would put it, so the parser must
    // follow the stored offset; FirstFree is 2 because entry 2 is the first 0xFF one, even though
    // entry 3 has a name.
    std::string box = Box({{0xF0, "Business"}, {0xF0, "Home"}, {0xFF, ""}, {0xFF, "Old"}}, 7);
    auto parsed = ParseCategoryBox(box);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->entries.size(), 4u);
    EXPECT_EQ(parsed->entries[1].name, "Home");
    EXPECT_EQ(parsed->entries[3].name, "Old");
    EXPECT_EQ(parsed->Find("Home"), 1);
    EXPECT_EQ(parsed->Find("home"), -1) << "names compare with case";
    EXPECT_EQ(parsed->FirstFree(), 2);
}

TEST(CategoryBox, RefusesBoxesWhosePositionsLeadOutside) {
    std::string good = Box({{0xF0, "Business"}, {0xF0, "Home"}});
    struct Case {
        std::string box;
        const char* why;
    } cases[] = {
        {"NG", "the organizer's refusal"},
        {std::string("S1:X.BOX\r\n\0", 11), "head without the record offset"},
        {good.substr(0, good.size() - 3), "last entry cut off"},
        {[&] {
             std::string b = good;
             // Index 25 is the low byte of the offset k; 0x7F points the record 127 bytes past the
             // head, beyond the box's end.
             b[17 + 8] = '\x7F';
             return b;
         }(),
         "record offset past the end"},
        {[&] {
             std::string b = good;
             // The byte at record + 22 is the entry count; 9 claims more entries than the two the
             // box holds.
             b[good.find("CTG1", 17) + 22] = '\x09';
             return b;
         }(),
         "more entries than bytes"},
    };
    for (const Case& c : cases) EXPECT_FALSE(ParseCategoryBox(c.box)) << c.why;
}

TEST(CategoryBox, NewCategoryInAFreeSlotGrowsTheSizesAndSetsTheMarker) {
    // Entry 5 ("Xy") is the first 0xFF entry, and entry 6 lets the test see that later entries
    // move with the change.
    std::vector<Entry> entries = {{0xF0, "A"}, {0xF0, "B"},  {0xF0, "C"}, {0xF0, "D"},
                                  {0xF0, "E"}, {0xFF, "Xy"}, {0xFF, ""}};
    std::string box = Box(entries);
    auto parsed = ParseCategoryBox(box);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->FirstFree(), 5);
    // "Work" replaces the two-byte "Xy", so the box and all three size fields grow by 2.
    auto grown = BoxWithCategory(box, *parsed, 5, "Work");
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->size(), box.size() + 2);
    entries[5] = {0xF0, "Work"};
    std::string expected = Box(entries);
    // Writing a category also changes the marker at head + 1 from 0x49 to 0x69.
    expected[parsed->head + 1] = 0x69;
    EXPECT_EQ(*grown, expected) << "sizes 2 larger, entry 5 = F0 04 Work 00, marker 0x69";
    const size_t r = parsed->record;
    EXPECT_EQ(Be(*grown, r + 4, 4), Be(box, r + 4, 4) + 2);
    EXPECT_EQ(Be(*grown, r + 20, 2), Be(box, r + 20, 2) + 2);

    // "Q" is one byte shorter than "Xy", so the box and the sizes shrink by 1; a 256-byte name
    // cannot be stored in its one-byte length.
    auto shrunk = BoxWithCategory(box, *parsed, 5, "Q");
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->size(), box.size() - 1);
    EXPECT_EQ(Be(*shrunk, r + 14, 4), Be(box, r + 14, 4) - 1);
    EXPECT_FALSE(BoxWithCategory(box, *parsed, 5, std::string(256, 'x'))) << "a name must fit its length byte";
}

TEST(CategoryBox, BoxNamesPerApplication) {
    struct Case {
        char letter;
        std::optional<std::string> name;
    } cases[] = {{'A', "S1:ADDRCTG1.BOX"}, {'D', "S1:ACTCTG1.BOX"},  {'E', "S1:ACTCTG1.BOX"},
                 {'G', "S1:ACTCTG1.BOX"},  {'M', "S1:MEMOCTG1.BOX"}, {'T', "S1:EXPECTG1.BOX"},
                 {'U', "S1:USRFCTG1.BOX"}, {'W', "S1:CLBKCTG1.BOX"}, {'V', ""},
                 {'Q', std::nullopt},      {'a', std::nullopt}};
    // The optional tells the cases apart: 'V' maps to a value that is present but empty, while an
    // unknown letter or a lower-case one maps to no value.
    for (const Case& c : cases) EXPECT_EQ(CategoryBoxName(c.letter), c.name) << c.letter;
}

TEST(ApplicationLine, TheLineIsFoundAtItsRealOffset) {
    // Blank lines before the application line must not shift the flag byte's position.
    std::string data = "Velta Download Data V1.0\r\n\r\n\r\n\"C\",\"M\",\"X\"\r\n\"I\",\"CGR1\"\r\n\x1A";
    auto line = FindApplicationLine(data);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->letter, 'M');
    EXPECT_EQ(data.substr(line->offset + 9, 1), "X");
    // Without a "C" line there is no application line, and a line after the 0x1A end byte is
    // ignored.
    EXPECT_FALSE(FindApplicationLine("Velta\r\n\"I\",\"CGR1\"\r\n\x1A"));
    EXPECT_FALSE(FindApplicationLine("Velta\r\n\x1A\"C\",\"M\",\" \"\r\n")) << "nothing after the end byte counts";
}

TEST(CategoryColumn, ValueIsHexExceptForUserFiles) {
    // Each byte becomes two upper-case hex digits inside quotes: "Home" gives 48 6F 6D 65, and
    // bytes above 0x7F such as 0xE9 are encoded the same way; only user files ('U') keep the text.
    EXPECT_EQ(CategoryColumnValue("Home", 'M'), "\"486F6D65\"");
    EXPECT_EQ(CategoryColumnValue("\xE9t\xE9", 'A'), "\"E974E9\"");
    EXPECT_EQ(CategoryColumnValue("Home", 'U'), "\"Home\"");
}

TEST(CategoryColumn, RewriteSetsTheColumnOfEveryDataLine) {
    // CGR1 is field 2 of the item line, counting the "I" as field 0, so field 2 of each "D" line
    // is replaced; the "T" line is left as it is.
    std::string data =
        "Velta Download Data V1.0\r\n\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"CGR1\",\"QMEM\"\r\n"
        "\"T\",\"ATTRIBUTE\",\"CATEGORY\",\"Memo\"\r\n\"D\",\" \",\"\",\"one\"\r\n\"D\",\" \",\"OLD\",\"a,b\"\r\n"
        "\"D\",\" \"\r\n\x1A";
    auto out = RewriteCategoryColumn(data, "\"486F6D65\"");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out,
              "Velta Download Data V1.0\r\n\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"CGR1\",\"QMEM\"\r\n"
              "\"T\",\"ATTRIBUTE\",\"CATEGORY\",\"Memo\"\r\n\"D\",\" \",\"486F6D65\",\"one\"\r\n"
              "\"D\",\" \",\"486F6D65\",\"a,b\"\r\n\"D\",\" \"\r\n\x1A")
        << "a comma inside quotes still separates; a short line keeps its fields";
}

TEST(CategoryColumn, AnEmptyLineInsideTheDataKeepsTheLinesAfterIt) {
    // Here CGR1 is field 1, and scanning carries on past the blank line to the second data line.
    std::string data = "V\r\n\"I\",\"CGR1\"\r\n\"D\",\"a\"\r\n\r\n\"D\",\"b\"\r\n\x1A";
    auto out = RewriteCategoryColumn(data, "\"X\"");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "V\r\n\"I\",\"CGR1\"\r\n\"D\",\"X\"\r\n\r\n\"D\",\"X\"\r\n\x1A");
}

TEST(CategoryColumn, RewriteFailures) {
    struct Case {
        std::string data;
        const char* why;
    } cases[] = {
        {"\"D\",\"a\"\r\n\"I\",\"CGR1\"\r\n\x1A", "a data line before any item line"},
        {"\"I\",\"NAME\"\r\n\"D\",\"a\"\r\n\x1A", "no CGR1 column"},
        {"\"I\",\"CGR1\"\r\n\"T\",\"x\"\r\n\x1A", "no data line to rewrite"},
        {"\"I\",\"CGR1\"\r\n\x1A\"D\",\"a\"\r\n", "data lines after the end byte do not count"},
    };
    for (const Case& c : cases) EXPECT_FALSE(RewriteCategoryColumn(c.data, "\"X\"")) << c.why;
    // A lower-case "i" is still taken as the item line.
    auto lower = RewriteCategoryColumn("\"i\",\"CGR1\"\r\n\"D\",\"a\"\r\n\x1A", "\"X\"");
    ASSERT_TRUE(lower) << "the item line is recognised without regard to case";
    EXPECT_EQ(*lower, "\"i\",\"CGR1\"\r\n\"D\",\"X\"\r\n\x1A");
}

TEST(ModelClasses, TheTable) {
    struct Case {
        std::string info;
        ModelClass expected;
        const char* why;
    } cases[] = {
        {"DM-208 Version 1.0 (1.0) 9.0", ModelClass::Dm, "level 9.0"},
        {"DM-208 Version 1.0 (1.0) 8.8", ModelClass::Dm, "level 8.8"},
        {"DM-208 Version 1.0 (1.0) 8.7", ModelClass::NeedsUpdate, "level 8.7"},
        {"DM-208 Version 1.0 (1.0) 7.9", ModelClass::NeedsUpdate, "level 7.x"},
        {"DM-208 Version 1.0 (2.0) 9.0", ModelClass::NotCompatible, "version 2.0"},
        {"dm-208 version 1.0 (1.0) 9.0", ModelClass::Dm, "case does not matter"},
        {"DM-208 Version 1.0 (1.0) 9", ModelClass::NotCompatible, "too short to hold the level"},
        {"DM-126 Version 1.0 (1.0) 1.0", ModelClass::NeedsUpdate, "level 1.0"},
        {"DM-126 Version 1.0 (1.0) 0.5", ModelClass::NeedsUpdate, "level 0.x"},
        {"DM-126 Version 1.0 (1.0) 1.1", ModelClass::Dm, "level 1.1"},
        {"DM-126 Version 1.0 (1.0) 2.0", ModelClass::Dm, "level 2.0"},
        {"NT-403 Version 1.0", ModelClass::Gx, "GX"},
        {"MK-362M", ModelClass::Gx, "GX"},
        {"nt-481 whatever", ModelClass::GxWithPrograms, "GX with programs, lower case"},
        {"MK-440M", ModelClass::GxWithPrograms, "GX with programs"},
        {"NT-999 Version 1.0", ModelClass::NotCompatible, "unknown model"},
        {"", ModelClass::NotCompatible, "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyModel(c.info), c.expected) << c.why << ": " << c.info;
    // Only the two class numbers checked here are fixed by this test: GX with programs is 2, and a
    // model needing an update has -1.
    EXPECT_EQ(ClassNumber(ModelClass::GxWithPrograms), 2);
    EXPECT_EQ(ClassNumber(ModelClass::NeedsUpdate), -1);
}

}  // namespace
