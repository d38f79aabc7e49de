/*
 * Checks CSVRecord against tables of texts: how Count and Field split a line, which quoted fields
 * raise Unexpected, which field numbers raise Range, how Read cuts records from a stream, what
 * each AddRule does in Add, and how CSVQuote and CSVUnquote pair up. Records are mostly built by
 * RecordOf, so each text goes through Read the way a file line would. Loops over tables use
 * SCOPED_TRACE or a streamed value so that a failure names its case.
 */
#include "csv/csv_record.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A record holding text exactly as a line of a file would give it.
csv::CSVRecord RecordOf(const std::string& text, csv::CSVRecord::AddRule rule = csv::CSVRecord::AddRule::Recount) {
    csv::CSVRecord record(rule);
    std::istringstream in(text);
    record.Read(in);
    // Read stops at a CR and turns LF into 0x1F, so this check holds only for texts with neither;
    // the table texts carry 0x1F directly instead.
    EXPECT_EQ(record.Text(), text);
    return record;
}

// Field returns one reused reference, so each field is copied into the vector before the next call
// overwrites it.
std::vector<std::string> AllFields(csv::CSVRecord& record) {
    std::vector<std::string> fields;
    for (int n = 1; n <= record.Count(); ++n) fields.push_back(record.Field(n));
    return fields;
}

struct SplitCase {
    std::string text;
    std::vector<std::string> fields;
};

TEST(CSVRecordGrammar, CountsAndCutsFields) {
    // An empty text has no fields, while a lone comma gives two empty ones: the empty field after
    // a trailing comma comes from ScanField finding no field past the end. A '#' makes a comment
    // only as the first character, as "x,#a" shows.
    const std::vector<SplitCase> cases = {
        {"", {}},
        {",", {"", ""}},
        {"a,", {"a", ""}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {"#", {}},
        {"#a,b,\"c", {}},
        {"x,#a", {"x", "#a"}},
        {"\"a\"\"b\",c", {"\"a\"\"b\"", "c"}},
        {"\"a,b\",c", {"\"a,b\"", "c"}},
        {"\"\"", {"\"\""}},
        {"\"\",", {"\"\"", ""}},
        {"\"a\",", {"\"a\"", ""}},
        {"a\"b,c", {"a\"b", "c"}},        // a quote inside a bare field is a character
        {" \"a\" ,b", {" \"a\" ", "b"}},  // blanks belong to the field, no trimming
        {"\"D\",\" \",x", {"\"D\"", "\" \"", "x"}},
        {"\"a\"\",\"", {"\"a\"\",\""}},  // doubled quote before a comma stays inside
        {std::string("a\x1f"
                     "b,c"),
         {std::string("a\x1f"
                      "b"),
          "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        csv::CSVRecord record = RecordOf(c.text);
        EXPECT_EQ(record.Count(), static_cast<int>(c.fields.size()));
        EXPECT_EQ(AllFields(record), c.fields);
    }
}

TEST(CSVRecordGrammar, MalformedQuotedFieldsRaiseUnexpectedAndKeepText) {
    // Each text fails inside ScanField. For example, in "\"a\" ,b" the closing quote is followed
    // by a blank, which is neither a comma nor a second quote. In "\"\"\"" the doubled quote is
    // skipped and the text ends before any closing quote.
    const std::vector<std::string> cases = {
        "\"a\"b",      // closing quote followed by a letter
        "\"abc",       // no closing quote
        "\"",          // a lone opening quote
        "\"\"\"",      // a doubled quote and then nothing
        "x,\"a\"b,c",  // in a later field
        "\"a\" ,b",    // a blank after the closing quote
        "x,\"abc",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        csv::CSVRecord record = RecordOf(text);
        // A failed scan leaves the count unvalidated, so Field rescans and throws again, and Text
        // is untouched.
        EXPECT_THROW(record.Count(), csv::CSVRecord::Unexpected);
        EXPECT_THROW(record.Field(1), csv::CSVRecord::Unexpected);
        EXPECT_EQ(record.Text(), text);
    }
}

// Count is 0 for a comment and for an empty text, so even field 1 is out of range there.
TEST(CSVRecordGrammar, FieldNumbersOutsideTheRecordRaiseRange) {
    csv::CSVRecord record = RecordOf("a,b");
    for (const int n : {0, -1, 3, 100}) EXPECT_THROW(record.Field(n), csv::CSVRecord::Range) << n;
    csv::CSVRecord comment = RecordOf("#a,b");
    EXPECT_THROW(comment.Field(1), csv::CSVRecord::Range);
    csv::CSVRecord empty = RecordOf("");
    EXPECT_THROW(empty.Field(1), csv::CSVRecord::Range);
}

TEST(CSVRecordRead, EndsAtCarriageReturnAndCarriesLineFeedsAsUnitSeparator) {
    // "x\ry" shows that the byte after a CR is dropped whatever it is: 'y' is lost, and the
    // following "\r\n" gives an empty record. "last" ends at end of file.
    std::istringstream in(std::string("a\nb\r\nsecond,line\r\n\r\nx\ry\r\nlast"));
    csv::CSVRecord record(csv::CSVRecord::AddRule::Recount);
    const std::vector<std::string> expected = {std::string("a\x1f"
                                                           "b"),
                                               "second,line",
                                               "",
                                               "x",
                                               "",
                                               "last"};
    for (const auto& text : expected) {
        record.Read(in);
        EXPECT_EQ(record.Text(), text);
    }
    EXPECT_TRUE(in.eof());
    // Reading at end of file still clears the record: the text is empty and the count is 0.
    record.Read(in);
    EXPECT_EQ(record.Text(), "");
    EXPECT_EQ(record.Count(), 0);
}

// Read starts with Clear, which invalidates the cached count, so Count rescans each new line.
TEST(CSVRecordRead, RecountsAfterEachRead) {
    std::istringstream in("a,b,c\r\nd\r\n");
    csv::CSVRecord record(csv::CSVRecord::AddRule::Recount);
    record.Read(in);
    EXPECT_EQ(record.Count(), 3);
    EXPECT_EQ(record.Field(3), "c");
    record.Read(in);
    EXPECT_EQ(record.Count(), 1);
    EXPECT_EQ(record.Field(1), "d");
    record.Clear();
    EXPECT_EQ(record.Count(), 0);
}

TEST(CSVRecordAdd, FrontEndRuleRefusesQuoteCommaAndKeepsColumns) {
    struct Step {
        std::string value;
        bool quote;
        int result;
    };
    struct Case {
        std::vector<Step> steps;
        std::string text;
        int count;
    };
    // Second case: the refused value still adds its comma and one to the count, so "d" lands in
    // column 3. Fourth: a refused first value adds neither. Fifth: quote-blank-comma is not
    // refused, and the count is 2 only because it is incremented; a rescan of that text would
    // throw Unexpected. Sixth: an empty first value counts as one field for the same reason.
    const std::vector<Case> cases = {
        {{{"D", true, 0}, {" ", true, 0}, {"x", false, 0}}, "\"D\",\" \",x", 3},
        {{{"a", true, 0}, {"b\",c", true, -1}, {"d", true, 0}}, "\"a\",,\"d\"", 3},
        {{{"a", false, 0}, {"\",", false, -1}}, "a,", 2},
        {{{"b\",c", true, -1}, {"d", true, 0}}, "\"d\"", 1},                    // refused first value leaves nothing
        {{{"x\"y", true, 0}, {"\"z\" ,", false, 0}}, "\"x\"\"y\",\"z\" ,", 2},  // quote-blank-comma passes
        {{{"", false, 0}, {"b", false, 0}}, ",b", 2},
        {{{"", true, 0}}, "\"\"", 1},
    };
    for (const auto& c : cases) {
        csv::CSVRecord record(csv::CSVRecord::AddRule::RefuseQuoteComma);
        for (const auto& step : c.steps) EXPECT_EQ(record.Add(step.value, step.quote), step.result) << step.value;
        EXPECT_EQ(record.Text(), c.text);
        EXPECT_EQ(record.Count(), c.count) << c.text;
    }
}

// Under Recount, nothing is refused and every Add rescans the whole text. Inside the quoted field,
// the doubled quote before the comma is skipped, so "b\",c" stays one field.
TEST(CSVRecordAdd, ConverterRuleAcceptsEverythingAndRecounts) {
    csv::CSVRecord record(csv::CSVRecord::AddRule::Recount);
    EXPECT_EQ(record.Add("a", true), 0);
    EXPECT_EQ(record.Add("b\",c", true), 0);
    EXPECT_EQ(record.Text(), "\"a\",\"b\"\",c\"");
    EXPECT_EQ(record.Count(), 2);
    EXPECT_EQ(record.Add("x,y", false), 0);  // a bare value with a comma is two fields
    EXPECT_EQ(record.Count(), 4);
    EXPECT_EQ(record.Field(4), "y");
}

// None of these values holds a quote directly followed by a comma, so the refusing rule accepts
// all of them. The record is written twice to check that each line ends in CR LF and that the
// second Read starts right after the first line.
TEST(CSVRecordAdd, QuotedValuesComeBackUnchangedThroughWriteAndRead) {
    const std::vector<std::string> values = {"",
                                             "plain",
                                             "a\"b",
                                             "\"",
                                             "\"\"",
                                             "a,b",
                                             "a\" ,b",
                                             std::string("line\x1f"
                                                         "two"),
                                             " lead",
                                             "#hash",
                                             "\"quoted\""};
    csv::CSVRecord out(csv::CSVRecord::AddRule::RefuseQuoteComma);
    for (const auto& v : values) ASSERT_EQ(out.Add(v, true), 0) << v;
    std::stringstream file;
    out.Write(file);
    out.Write(file);
    EXPECT_EQ(file.str().substr(0, out.Text().size() + 2), out.Text() + "\r\n");

    csv::CSVRecord in(csv::CSVRecord::AddRule::Recount);
    for (int line = 0; line < 2; ++line) {
        in.Read(file);
        // Each quoted value scans as exactly one field, and 0x1F passes through Read unchanged
        // because it is not LF.
        ASSERT_EQ(in.Count(), static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::string field = in.Field(static_cast<int>(i) + 1);
            csv::CSVUnquote(field);
            EXPECT_EQ(field, values[i]);
        }
    }
}

TEST(CSVQuoting, QuoteAndUnquote) {
    EXPECT_EQ(csv::CSVQuote(""), "\"\"");
    EXPECT_EQ(csv::CSVQuote("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(csv::CSVQuote("\""), "\"\"\"\"");

    struct Case {
        std::string text;
        std::string result;
    };
    // "\"a\"b\"": the inner quote is not followed by a quote, so it is kept as it stands, giving
    // a"b. "\"\"\"\"": the inner pair collapses to one quote. A lone quote counts as starting and
    // ending with a quote and gives an empty result. The NUL case passes its length, 7, because a
    // literal alone would stop at the NUL.
    const std::vector<Case> cases = {
        {"\"\"", ""},
        {"\"", ""},
        {"", ""},
        {"abc", "abc"},
        {"\"abc", "\"abc"},  // only with a quote at both ends
        {"abc\"", "abc\""},
        {"\"a\"\"b\"", "a\"b"},
        {"\"\"\"\"", "\""},
        {"\"a\"b\"", "a\"b"},  // a lone inner quote is kept
        {"\"a\"\"\"", "a\""},
        {std::string("\"ab\0cd\"", 7), "ab"},  // a NUL ends the result
    };
    for (const auto& c : cases) {
        // CSVUnquote works in place, so each case is copied first.
        std::string text = c.text;
        csv::CSVUnquote(text);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

}  // namespace
