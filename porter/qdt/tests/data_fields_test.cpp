#include "qdt/data_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdt::QuoteClose;

std::vector<std::string> Split(const std::string& line, QuoteClose rule = QuoteClose::AfterBlanks) {
    std::vector<std::string_view> views;
    const int count = qdt::SplitDataFields(line, views, rule);
    EXPECT_EQ(count, static_cast<int>(views.size()));
    return {views.begin(), views.end()};
}

TEST(NextDataLine, SplitsAtCrAndLfAndSkipsEmptyLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\n\nb", {"a", "b"}},
        {"a\r\rb\r\n\r\nc", {"a", "b", "c"}},
        {"\r\na", {"", "a"}},  // only the first line can be empty
        {"", {""}},
        {"x,y\r\n\x1a", {"x,y", "\x1a"}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        // Long lines, with line ends on both sides of the search's block edges.
        {std::string(255, 'a') + "\r\n" + std::string(600, 'b') + "\nc",
         {std::string(255, 'a'), std::string(600, 'b'), "c"}},
        {std::string(256, 'a') + "\n" + std::string(300, 'b') + "\r" + std::string(511, 'c'),
         {std::string(256, 'a'), std::string(300, 'b'), std::string(511, 'c')}},
        {std::string(1000, 'x'), {std::string(1000, 'x')}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (auto l = qdt::NextDataLine(c.text, 0); l.has; l = qdt::NextDataLine(c.text, l.next))
            lines.emplace_back(l.line);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    EXPECT_FALSE(qdt::NextDataLine("abc", qdt::kNoPos).has);
}

TEST(SplitDataFields, FollowsTheFieldSyntax) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {"", {""}},
        {"   ", {""}},
        {",,", {"", "", ""}},
        {"  x\t", {"x"}},           // bare values are trimmed
        {"\"  x \"", {"  x "}},     // quoted values are not
        {"\"a\"  ,b", {"a", "b"}},  // blanks after the closing quote
        {" \t\"q\" \t", {"q"}},     // blanks before the opening quote and at the end
        {"\"a\",\t\"b\"", {"a", "b"}},
        {"\"a\"\"b\",c", {"a\"\"b", "c"}},  // doubled quotes stay doubled
        {"\"a\" x\",b", {"a\" x", "b"}},    // a quote inside a quoted value
        {"\"\"", {""}},
        {"\"\",\"\"", {"", ""}},
        {"a\"b,c", {"a\"b", "c"}},    // a quote inside a bare value
        {"\"abc,d", {"\"abc", "d"}},  // no closing quote: bare from pos
        {"  \"ab", {"\"ab"}},
        {"x, \"ab,c", {"x", "\"ab", "c"}},
        {"\"D\",\"He said \"hi\" , ok\",x", {"D", "He said \"hi", "ok\"", "x"}},
        {"\"C\",\"D\",\" \"", {"C", "D", " "}},
        {std::string("\"a\x1f"
                     "b\","),
         {std::string("a\x1f"
                      "b"),
          ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.fields) << c.line;
}

TEST(SplitDataFields, DirectRuleClosesOnlyBeforeCommaOrLineEnd) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"\"D\",\"He said \"hi\" , ok\",x", {"D", "He said \"hi\" , ok", "x"}},
        {"\"a\" ,b", {"\"a\"", "b"}},
        {"\"a\",b", {"a", "b"}},
        {"\"a\"", {"a"}},
        {"\"a\"\"b\",c", {"a\"\"b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.line, QuoteClose::Direct), c.fields) << c.line;
}

TEST(SplitDataRecord, SplitsAgainStrictlyOnlyWhenTheCountIsOff) {
    struct Case {
        std::string line;
        int expected;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        // A value with a quote, a blank and a comma: the usual rule gives 4, the direct one 3.
        {"\"D\",\"He said \"hi\" , ok\",x", 3, {"D", "He said \"hi\" , ok", "x"}},
        // A line that fits keeps the usual split, blanks after the closing quote included.
        {"\"D\",\"a\"  ,x", 3, {"D", "a", "x"}},
        // Neither split fits: the usual one is reported.
        {"\"D\",\"He said \"hi\" , ok\",x", 5, {"D", "He said \"hi", "ok\"", "x"}},
        {"\"D\",\"a\" ,x", 2, {"D", "a", "x"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> views;
        const int count = qdt::SplitDataRecord(c.line, c.expected, views);
        EXPECT_EQ(count, static_cast<int>(c.fields.size())) << c.line;
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.fields) << c.line;
    }
}

TEST(NextDataField, StepsThroughALineByPosition) {
    const std::string line = " a , \"b\" ,";
    auto f = qdt::NextDataField(line, 0);
    EXPECT_TRUE(f.has);
    EXPECT_EQ(f.field, "a");
    EXPECT_EQ(f.next, 4u);
    f = qdt::NextDataField(line, f.next);
    EXPECT_EQ(f.field, "b");
    EXPECT_EQ(f.next, line.size());
    f = qdt::NextDataField(line, f.next);
    EXPECT_TRUE(f.has);
    EXPECT_EQ(f.field, "");
    EXPECT_EQ(f.next, qdt::kNoPos);
    EXPECT_FALSE(qdt::NextDataField(line, qdt::kNoPos).has);
}

TEST(SplitDataFields, LineOfManyUnclosedQuotesStaysLinear) {
    // Each field opens a quote that nothing closes; a scan that searched to the line end for
    // every field would take hours on this line.
    std::string line;
    const int repeats = 200000;
    for (int i = 0; i < repeats; ++i) line += "\"a ,";
    std::vector<std::string_view> fields;
    EXPECT_EQ(qdt::SplitDataFields(line, fields), repeats + 1);
    EXPECT_EQ(fields.front(), "\"a");
    EXPECT_EQ(qdt::SplitDataFields(line, fields, QuoteClose::Direct), repeats + 1);
}

}  // namespace
