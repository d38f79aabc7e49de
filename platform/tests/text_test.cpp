/*
 * Tests the single-byte text helpers. Upper-casing and case-blind comparison follow the Western
 * code page, so high bytes map too. Two trimming rules differ in whether tabs count. IsUtf8
 * accepts well-formed UTF-8 and rejects truncated, overlong, surrogate and out-of-range sequences.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, UpperCasesAsTheWesternCodePage) {
    struct Case {
        unsigned char in, out;
    } cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'0', '0'},   {'{', '{'},   {0xE0, 0xC0},
        {0xE9, 0xC9}, {0xFE, 0xDE}, {0xF6, 0xD6},  // accented small letters
        {0xF7, 0xF7},                              // division sign
        {0xDF, 0xDF},                              // sharp s has no capital
        {0xB5, 0xB5},                              // micro sign
        {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}, {0x1F, 0x1F}, {0x00, 0x00},
    };
    // The byte is streamed as an int so that a failure prints its number rather than a raw
    // character.
    for (const Case& c : cases) EXPECT_EQ(platform::UpperAnsi(c.in), c.out) << int(c.in);
}

TEST(TextTest, StringsAndComparison) {
    // Only letters change: the hyphen, the digits and the space pass through as they are.
    EXPECT_EQ(platform::ToUpperAnsi("nt-481 \xe9t\xe9"), "NT-481 \xc9T\xc9");
    EXPECT_TRUE(platform::EqualsNoCaseAnsi("Commport", "COMMPORT"));
    EXPECT_TRUE(platform::EqualsNoCaseAnsi("caf\xe9", "CAF\xc9"));
    // A matching prefix is not enough; a length difference alone makes the strings unequal.
    EXPECT_FALSE(platform::EqualsNoCaseAnsi("Port", "Ports"));
    // The literal is split because "\xdfe" would read as a single three-digit hex escape. The
    // sharp s stays one byte, so it never equals the two letters "SS".
    EXPECT_FALSE(
        platform::EqualsNoCaseAnsi("stra\xdf"
                                   "e",
                                   "STRASSE"));
}

// Two rules, kept apart on purpose: settings files and data fields drop tabs too, the QDT
// header lines (data type, category, title) drop only spaces.
TEST(TextTest, TrimsByItsRule) {
    // blanks is the expected TrimBlanks result and spaces the expected TrimSpaces result for the
    // same input.
    struct Case {
        const char* why;
        std::string_view in, blanks, spaces;
    } cases[] = {
        {"spaces and tabs at both ends", "  \t x y \t", "x y", "\t x y \t"},
        {"blanks inside stay", "a \t b", "a \t b", "a \t b"},
        {"only blanks", " \t ", "", "\t"},
        {"only spaces", "   ", "", ""},
        {"empty", "", "", ""},
        {"line ends and control bytes are no blanks", "\x1fx\r", "\x1fx\r", "\x1fx\r"},
        {"a line end shields the blanks before it", " x \n", "x \n", "x \n"},
        {"one character", " a ", "a", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::TrimBlanks(c.in), c.blanks) << c.why;
        EXPECT_EQ(platform::TrimSpaces(c.in), c.spaces) << c.why;
    }
}

}  // namespace

TEST(TextTest, KnowsWellFormedUtf8) {
    struct Case {
        const char* text;
        bool utf8;
        const char* why;
    };
    const Case cases[] = {
        {"plain", true, "ASCII is UTF-8"},
        {"\xC5\x81ukasz \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", true, "two- and three-byte letters"},
        {"\xF0\x9F\x98\x80", true, "a four-byte character"},
        {"Caf\xE9", false, "a Windows-1252 byte on its own"},
        {"\xC3", false, "cut short at the end"},
        {"\xC0\xAF", false, "an overlong form"},
        {"\xED\xA0\x80", false, "a surrogate"},
        {"\xF4\x90\x80\x80", false, "past U+10FFFF"},
    };
    // why is streamed into the failure message so that the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(platform::IsUtf8(c.text), c.utf8) << c.why;
}
