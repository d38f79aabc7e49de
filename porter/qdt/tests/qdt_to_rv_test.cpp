/*
 * Tests how CQdtToRv::Open reads a data section: the version, application, item and title lines
 * must pass their checks before any data line is looked at. The type code must agree with the
 * application letter, and it sets the target application code. Data lines whose field count
 * matches the item line are kept in order, and the rest are dropped. Open fails when none are
 * kept. The kept lines are then read back as raw text through DataLine and as split fields through
 * DataLineFields.
 */
#include "qdt/qdt_to_rv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdt::CQdtToRv;

const std::string kVersion = "Velta Download Data V1.0";
const std::string kItems = "\"I\",\"ATTR\",\"TIM1\",\"MEM1\",\"QMEM\"";
const std::string kTitles = "\"T\",\"ATTRIBUTE\",\"START TIME\",\"DESCRIPTION\",\"Quick Memo\"";
// Both lines end in a comma, which gives an empty fifth field for QMEM.
const std::string kLine1 = "\"D\",\" \",\"199912311530  \",\"Meeting\",";
const std::string kLine2 = "\"D\",\" \",\"20000101      \",\"New year\",";

// A data section as the container hands it over: CR LF lines and the end byte 0x1A.
std::string Section(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text + "\x1a";
}

// Cases with ok false list no data lines, since their lines are never read back.
struct OpenCase {
    const char* name;
    int typeCode;
    std::string section;
    bool ok;
    std::vector<std::string> dataLines;
};

TEST(CQdtToRvOpen, ChecksTheHeaderLinesAndKeepsFittingDataLines) {
    const std::vector<OpenCase> cases = {
        {"schedule",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, kLine1, kLine2}),
         true,
         {kLine1, kLine2}},
        {"version with a trailing blank",
         0,
         Section({kVersion + " ", "\"C\",\"D\",\" \"", kItems, kTitles, kLine1}),
         false,
         {}},
        {"version in another case",
         0,
         Section({"velta download data v1.0", "\"C\",\"D\",\" \"", kItems, kTitles, kLine1}),
         false,
         {}},
        {"letter of another type", 0, Section({kVersion, "\"C\",\"A\",\" \"", kItems, kTitles, kLine1}), false, {}},
        {"user file has no RV application",
         4,
         Section({kVersion, "\"C\",\"U\",\" \"", kItems, kTitles, kLine1}),
         false,
         {}},
        {"program type", 5, Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, kLine1}), false, {}},
        {"application line of two fields", 0, Section({kVersion, "\"C\",\"D\"", kItems, kTitles, kLine1}), false, {}},
        {"application line without C", 0, Section({kVersion, "\"c\",\"D\",\" \"", kItems, kTitles, kLine1}), false, {}},
        {"empty letter field", 0, Section({kVersion, "\"C\",,\" \"", kItems, kTitles, kLine1}), false, {}},
        {"bare letter with blanks", 0, Section({kVersion, "C, D ,", kItems, kTitles, kLine1}), true, {kLine1}},
        {"item line of I and one tag",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", "\"I\",\"ATTR\"", "\"T\",\"A\"", "\"D\",\" \""}),
         false,
         {}},
        {"item line of I and two tags",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", "\"I\",\"ATTR\",\"MEM1\"", "\"T\",\"A\",\"B\"", "\"D\",\" \",x"}),
         true,
         {"\"D\",\" \",x"}},
        {"item line without I",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", "\"X\",\"ATTR\",\"MEM1\"", "\"T\",\"A\",\"B\"", "\"D\",\" \",x"}),
         false,
         {}},
        {"title count differs",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, "\"T\",\"A\",\"B\"", kLine1}),
         false,
         {}},
        {"title line without T",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, "\"X\",\"A\",\"B\",\"C\",\"D\"", kLine1}),
         false,
         {}},
        {"short and lower-case data lines dropped",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, "\"D\",\" \",\"x\"",
                  "\"d\",\" \",\"199912311530  \",\"x\",", kLine2}),
         true,
         {kLine2}},
        {"every data line dropped",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, "\"D\",\" \"", "\"X\",1,2,3,4"}),
         false,
         {}},
        {"no data lines", 0, Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles}), false, {}},
        {"blank lines and bare LFs between lines",
         0,
         kVersion + "\r\n\r\n\"C\",\"D\",\" \"\n" + kItems + "\n\n" + kTitles + "\r\n" + kLine1 + "\n\r\n\r\n" +
             kLine2 + "\r\n\x1a",
         true,
         {kLine1, kLine2}},
        {"nothing after a NUL byte",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, kLine1}) + std::string("\0", 1) + Section({kLine2}),
         true,
         {kLine1}},
        {"NUL inside the header", 0, kVersion + std::string("\r\n\0", 3) + Section({"\"C\",\"D\",\" \""}), false, {}},
        {"empty section", 0, "", false, {}},
        {"version line only", 0, kVersion, false, {}},
        {"quote, blank and comma inside a value",
         0,
         Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles,
                  "\"D\",\" \",\"199912311530  \",\"He said \"hi\" , ok\","}),
         true,
         {"\"D\",\" \",\"199912311530  \",\"He said \"hi\" , ok\","}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQdtToRv converter;
        EXPECT_EQ(converter.Open(c.typeCode, c.section), c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(converter.DataLineCount(), c.dataLines.size());
        // DataLine gives a kept line exactly as written, without its line end.
        for (std::size_t i = 0; i < c.dataLines.size(); ++i) EXPECT_EQ(converter.DataLine(i), c.dataLines[i]);
    }
}

// Type codes 0 to 3 pick D, A, M and E and their target codes. The code is -1 before Open and
// stays -1 after a failed Open. The header accessors give the split fields with their quotes
// removed.
TEST(CQdtToRvOpen, SelectsTheTargetApplicationByType) {
    struct Case {
        int typeCode;
        char letter;
        std::int16_t code;
    };
    const std::vector<Case> cases = {{0, 'D', 0x110}, {1, 'A', 0x200}, {2, 'M', 0x300}, {3, 'E', 0x3800}};
    for (const auto& c : cases) {
        CQdtToRv converter;
        EXPECT_EQ(converter.TargetApplicationCode(), -1);
        const std::string app = std::string("\"C\",\"") + c.letter + "\",\" \"";
        ASSERT_TRUE(converter.Open(c.typeCode, Section({kVersion, app, kItems, kTitles, kLine1})));
        EXPECT_EQ(converter.TargetApplicationCode(), c.code);
        EXPECT_EQ(converter.VersionLine(), kVersion);
        EXPECT_EQ(converter.ApplicationFields(), (std::vector<std::string>{"C", std::string(1, c.letter), " "}));
        EXPECT_EQ(converter.ItemFields(), (std::vector<std::string>{"I", "ATTR", "TIM1", "MEM1", "QMEM"}));
        EXPECT_EQ(converter.TitleFields().size(), 5u);
    }
    CQdtToRv converter;
    EXPECT_FALSE(converter.Open(1, Section({kVersion, "\"C\",\"M\",\" \"", kItems, kTitles, kLine1})));
    EXPECT_EQ(converter.TargetApplicationCode(), -1);
}

// DataLineFields returns the field count and refills the vector with the split that accepted the
// line. Quotes around a value are removed, while quotes and commas inside it stay. Blanks around
// commas go, but a quoted blank stays " ".
TEST(CQdtToRvOpen, DataLineFieldsGiveTheSplitThatAcceptedTheLine) {
    const std::string mended = "\"D\",\" \",\"199912311530  \",\"He said \"hi\" , ok\",";
    const std::string blanks = "\"D\" , \" \" ,  \"199912311530  \"  ,  x  ,";
    CQdtToRv converter;
    ASSERT_TRUE(converter.Open(0, Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, mended, blanks})));
    std::vector<std::string_view> fields;
    ASSERT_EQ(converter.DataLineFields(0, fields), 5);
    EXPECT_EQ(fields[3], "He said \"hi\" , ok");
    EXPECT_EQ(fields[4], "");
    ASSERT_EQ(converter.DataLineFields(1, fields), 5);
    EXPECT_EQ(fields[0], "D");
    EXPECT_EQ(fields[1], " ");
    EXPECT_EQ(fields[3], "x");
}

// Every Open discards earlier lines: a failed Open leaves no data lines, and a later success keeps
// only its own.
TEST(CQdtToRvOpen, ReopeningStartsFromScratch) {
    CQdtToRv converter;
    ASSERT_TRUE(converter.Open(0, Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, kLine1, kLine2})));
    EXPECT_EQ(converter.DataLineCount(), 2u);
    EXPECT_FALSE(converter.Open(0, Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles})));
    EXPECT_EQ(converter.DataLineCount(), 0u);
    EXPECT_TRUE(converter.Open(0, Section({kVersion, "\"C\",\"D\",\" \"", kItems, kTitles, kLine2})));
    ASSERT_EQ(converter.DataLineCount(), 1u);
    EXPECT_EQ(converter.DataLine(0), kLine2);
}

}  // namespace
