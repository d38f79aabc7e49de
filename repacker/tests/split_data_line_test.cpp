#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split_data_line.hpp"

namespace repacker {

namespace {

TEST(SplitDataLine, FieldSyntaxOfTheBoxConverter) {
    const struct {
        std::string line;
        std::vector<std::string> values;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"", {""}},
        {"x", {"x"}},
        {"\"D\",\" \",\"Shopping\"", {"D", " ", "Shopping"}},
        {"  x\t, y ", {"  x\t", " y "}},    // blanks are kept
        {"\"a\"\"b\",c", {"a\"\"b", "c"}},  // doubled quotes stay doubled
        {"\"a\",", {"a", ""}},
        {"\"\",\"\"", {"", ""}},
        {"\"a\" ,b", {"a\" ", "b"}},  // a blank after the quote: no closer
        {"\"say \"hi\" now\",x", {"say \"hi\" now", "x"}},
        {"b\"c,d", {"b\"c", "d"}},    // a quote inside a bare field
        {"\"open,b", {"open", "b"}},  // no closing quote: quote dropped
        {"a,\"", {"a", ""}},
        {"\"", {""}},
        {"\"\"\"x", {"x"}},  // every unclosed quote dropped
        {"\"x\"y\"", {"x\"y"}},
        {"\"a,b\",c", {"a,b", "c"}},
    };
    std::vector<std::string_view> values;
    for (const auto& c : cases) {
        SplitDataLine(c.line, values);
        EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), c.values) << "line: " << c.line;
    }
}

TEST(SplitDataLine, StaysLinearOnQuotesWithoutClosers) {
    // Each opening quote without a closer must not rescan the rest of the line.
    const std::string line = std::string(200000, '"') + "x";
    std::vector<std::string_view> values;
    SplitDataLine(line, values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], "x");
}

}  // namespace

}  // namespace repacker
