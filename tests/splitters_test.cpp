// The three readers of a comma-separated data line keep different rules on purpose: the
// downloader's reader (trims bare values, re-splits when the count is off), the box
// converter's splitter (keeps blanks, strips the quotes) and the record codec shared by the
// front end and the box converter (keeps the raw text, refuses malformed quoting). One table
// feeds them the same lines and says where and why they part.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "csv/csv_record.hpp"
#include "qdt/data_fields.hpp"
#include "split_data_line.hpp"

namespace {

std::string Join(const std::vector<std::string_view>& fields) {
    std::string joined;
    for (size_t i = 0; i < fields.size(); ++i) joined += (i ? "|" : "") + std::string(fields[i]);
    return joined;
}

std::string DownloaderSplit(const std::string& line, int expectedCount) {
    std::vector<std::string_view> fields;
    qdt::SplitDataRecord(line, expectedCount, fields);
    return Join(fields);
}

std::string BoxConverterSplit(const std::string& line) {
    std::vector<std::string_view> fields;
    repacker::SplitDataLine(line, fields);
    return Join(fields);
}

std::string CodecSplit(const std::string& line) {
    try {
        csv::CSVRecord record(csv::CSVRecord::AddRule::Recount);
        std::istringstream in(line);
        record.Read(in);
        std::string joined;
        for (int n = 1; n <= record.Count(); ++n) joined += (n > 1 ? "|" : "") + record.Field(n);
        return joined;
    } catch (const csv::CSVRecord::Unexpected&) {
        return "<refused>";
    }
}

struct Case {
    const char* why;
    std::string line;
    int expectedCount;  // the item line's field count, which only the downloader's reader uses
    std::string downloader;
    std::string boxConverter;
    std::string codec;
};

const Case kCases[] = {
    {"plain fields: all three agree", "a,b,c", 3, "a|b|c", "a|b|c", "a|b|c"},
    {"blanks around bare values: only the downloader trims them (it compares names)", " a , b ", 2, "a|b", " a | b ",
     " a | b "},
    {"a comma inside quotes: the codec keeps the quotes, the other two give the value", "\"x,y\",z", 2, "x,y|z",
     "x,y|z", "\"x,y\"|z"},
    {"doubled quotes stay doubled in all three; only the codec keeps the outer quotes", "\"say \"\"hi\"\"\",b", 2,
     "say \"\"hi\"\"|b", "say \"\"hi\"\"|b", "\"say \"\"hi\"\"\"|b"},
    {"blanks after a closing quote: the downloader allows them, the box converter reads on to "
     "the next quote-comma, the codec refuses the stray text",
     "\"a\" ,b", 2, "a|b", "a\" |b", "<refused>"},
    {"quote, blanks and a comma inside a value: the downloader's count is off by one, so it "
     "re-splits with the direct rule; the box converter's rule is the direct one anyway",
     "\"say \"  , hi\",b", 2, "say \"  , hi|b", "say \"  , hi|b", "<refused>"},
    {"the same line where the item line expects three fields: the usual split fits and stays", "\"say \"  , hi\",b", 3,
     "say |hi\"|b", "say \"  , hi|b", "<refused>"},
    {"an unclosed quote: the downloader keeps it, the box converter drops it, the codec refuses", "\"open,b", 2,
     "\"open|b", "open|b", "<refused>"},
    {"text after a closing quote: as above, the codec refuses it", "\"a\"x,b", 2, "\"a\"x|b", "a\"x|b", "<refused>"},
    {"a quote inside a bare value is plain text everywhere", "a\"b,c", 2, "a\"b|c", "a\"b|c", "a\"b|c"},
    {"a comma at the end adds an empty field in all three", "a,", 2, "a|", "a|", "a|"},
    {"an empty quoted value: empty, or the two quotes in the codec", "\"\",b", 2, "|b", "|b", "\"\"|b"},
    {"an empty line: one empty field for the two splitters, no field for the codec", "", 1, "", "", ""},
};

TEST(SplittersTest, SameLinesThroughAllThreeRules) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(DownloaderSplit(c.line, c.expectedCount), c.downloader);
        EXPECT_EQ(BoxConverterSplit(c.line), c.boxConverter);
        EXPECT_EQ(CodecSplit(c.line), c.codec);
    }
}

}  // namespace
