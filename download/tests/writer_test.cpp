/*
 * Tests the QDT writing helpers byte for byte: quoting and escaping of text fields, hex encoding,
 * element and header/trailer output, and the length cuts for titles and categories. `QdtText` and
 * `QdtHex` turn one value into a field. `WriteQdtElement`, `WriteQdtHeader` and `WriteQdtTrailer`
 * write to a stream, with every line ended by CR LF.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "csv/csv_record.hpp"
#include "qdt_writer.hpp"

namespace download {
namespace {

// Each CR LF, lone CR or lone LF becomes one 0x1F byte, so "a\r\n\r\nb" gets two. A blank goes
// before each comma, and inner quotes stay as they are.
TEST(QdtText, LineBreaksQuotesAndCommas) {
    const struct {
        std::string value;
        std::string field;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\r\nb",
         "\"a\x1F"
         "b\""},
        {"a\nb\rc",
         "\"a\x1F"
         "b\x1F"
         "c\""},
        {"a\r\n\r\nb",
         "\"a\x1F\x1F"
         "b\""},
        {"say \"hi\", then", "\"say \"hi\" , then\""},
        {"\",\",", "\"\" ,\" ,\""},
        {"lone \" quote", "\"lone \" quote\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(QdtText(c.value), c.field);
    }
}

TEST(QdtText, ValueStartingWithACommaLeavesAnEmptyField) {
    // Under RefuseQuoteComma the refused field (-1) still leaves an empty field in its place, as
    // "D",,"y" shows.
    csv::CSVRecord record(csv::CSVRecord::AddRule::RefuseQuoteComma);
    record.Add("D", true);
    EXPECT_EQ(record.Add(QdtText(",x"), false), -1);
    record.Add(QdtText("y"), false);
    EXPECT_EQ(record.Text(), "\"D\",,\"y\"");
}

// A byte below 0x10 gets a blank instead of a leading zero: CR gives " D" and NUL gives " 0".
TEST(QdtHex, TwoDigitsPerByteWithABlankBeforeSmallValues) {
    EXPECT_EQ(QdtHex("MISC."), "4D4953432E");
    EXPECT_EQ(QdtHex("a\rb"), "61 D62");
    EXPECT_EQ(QdtHex(std::string("\0\xFF", 2)), " 0FF");
    EXPECT_EQ(QdtHex(""), "");
}

TEST(QdtWriter, ElementsHeaderAndTrailerByteForByte) {
    std::ostringstream out;
    WriteQdtElement(out, "CATEGORY", "Wo\rrk\nX");
    // Here the lone CR vanishes while the LF starts a new value line.
    EXPECT_EQ(out.str(), "<CATEGORY>\r\nWork\r\nX\r\n</CATEGORY>\r\n");

    const struct {
        const char* value;
        const char* lines;
        const char* why;
    } tagShaped[] = {
        {"<DATA TYPE>", " <DATA TYPE>\r\n", "an opening tag would end the header"},
        {"</CATEGORY>", " </CATEGORY>\r\n", "a closing tag would end the element early"},
        {"a\n<DATA>", "a\r\n <DATA>\r\n", "each line is judged on its own"},
        {"<>", " <>\r\n", "the shortest tag shape"},
        {"<work", "<work\r\n", "not closed: a value as it stands"},
        {"x<b>", "x<b>\r\n", "not at the line's start: a value as it stands"},
        {"<", "<\r\n", "one character is no tag"},
    };
    // A value line that starts with '<' and ends with '>', two characters or more, gets a leading
    // blank.
    for (const auto& c : tagShaped) {
        SCOPED_TRACE(c.why);
        out.str("");
        WriteQdtElement(out, "CATEGORY", c.value);
        EXPECT_EQ(out.str(), std::string("<CATEGORY>\r\n") + c.lines + "</CATEGORY>\r\n");
    }

    out.str("");
    WriteQdtHeader(out, "SCHEDULE", "cal.vcs", "Business", "", 'D', {"TIM1", "MEM1"}, {"START TIME", "DESCRIPTION"},
                   "Quick Memo");
    WriteQdtTrailer(out);
    // The category letter fills the "C" line, "QMEM" is appended to the item line, and the last
    // argument is appended to the "T" line.
    EXPECT_EQ(out.str(),
              "<VELTA QDT DATA>\r\n"
              "<DATA TYPE>\r\nSCHEDULE\r\n</DATA TYPE>\r\n"
              "<TITLE>\r\ncal.vcs\r\n</TITLE>\r\n"
              "<CATEGORY>\r\nBusiness\r\n</CATEGORY>\r\n"
              "<DESCRIPTION>\r\n\r\n</DESCRIPTION>\r\n"
              "<DATA>\r\n"
              "Velta Download Data V1.0\r\n"
              "\"C\",\"D\",\" \"\r\n"
              "\"I\",\"ATTR\",\"TIM1\",\"MEM1\",\"QMEM\"\r\n"
              "\"T\",\"ATTRIBUTE\",\"START TIME\",\"DESCRIPTION\",\"Quick Memo\"\r\n"
              "</DATA>\r\n");
}

TEST(QdtWriter, TitleAndCategoryLimits) {
    // The 34-character name is cut to its first 30 characters; the 20-character category below is
    // cut to 16.
    EXPECT_EQ(QdtTitle("a-name-of-exactly-thirty-one-c.vcf"), "a-name-of-exactly-thirty-one-c");
    EXPECT_EQ(QdtTitle("short.vcf"), "short.vcf");
    EXPECT_EQ(CutCategory("twenty characters!!!"), "twenty character");
    EXPECT_EQ(CutCategory("Work"), "Work");
}

}  // namespace
}  // namespace download
