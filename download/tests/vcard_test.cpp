/*
 * Tests the conversion of vCard text into a QDT contact file under the classic options through
 * ConvertContacts, checking both the written bytes and the per-contact field maps keyed by tag.
 * Card wraps lines in BEGIN and END, while ContactFile and NameOnlyLine rebuild a whole expected
 * file, so the byte tests pin down the header, the item and title lines and the field order. The
 * other tests map vCard properties to fields, pick the category, decide which files convert and
 * check the reasons reported for broken cards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "contact_limits.hpp"
#include "qdt_writer.hpp"
#include "vcc.hpp"
#include "conversion_support.hpp"
#include "test_support.hpp"
#include "vcard2qdt.hpp"

namespace download {
namespace {

using Conversion = dltest::ContactConversion;
const std::vector<std::string>& kTags = dltest::kContactTags;

// The name becomes the TITLE of the written file; it defaults to cards.vcf.
dltest::ContactConversion Convert(const std::string& vcard, const std::string& name = "cards.vcf") {
    return dltest::ConvertContacts(vcard, ConvertOptions::Classic(), name);
}

std::string Card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

// The whole QDT file of a contact list titled title whose data lines are data.
std::string ContactFile(const std::string& title, const std::string& data) {
    std::string items = "\"I\",\"ATTR\"";
    for (const auto& tag : kTags) items += ",\"" + tag + "\"";
    return "<VELTA QDT DATA>\r\n"
           "<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n"
           "<TITLE>\r\n" +
           title +
           "\r\n</TITLE>\r\n"
           "<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n"
           "<DESCRIPTION>\r\n\r\n</DESCRIPTION>\r\n"
           "<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"A\",\" \"\r\n" +
           items +
           ",\"QMEM\"\r\n"
           "\"T\",\"ATTRIBUTE\",\"LAST NAME\",\"FIRST NAME\",\"COMPANY\",\"TITLE\","
           "\"OFFICE#\",\"FAX#\",\"HOME#\",\"MOBILE#\",\"PAGER#\",\"OTHER#\",\"E-MAIL1\","
           "\"E-MAIL2\",\"E-MAIL3\",\"WEB SITE\",\"ADDRESS(W)\",\"CITY(W)\",\"STATE(W)\","
           "\"ZIP CODE(W)\",\"COUNTRY(W)\",\"ADDRESS(H)\",\"CITY(H)\",\"STATE(H)\","
           "\"ZIP CODE(H)\",\"COUNTRY(H)\",\"CUSTOM1\",\"CUSTOM2\",\"NOTES\",\"CATEGORY\","
           "\"QMemo\"\r\n" +
           data + "</DATA>\r\n";
}

// A data line with a last and a first name and every other field empty.
std::string NameOnlyLine(const std::string& last, const std::string& first) {
    // Two names plus 25 empty fields fill the 27 columns from LAST NAME to NOTES. Then come the
    // category value expected for MISC. and an empty QMEM. Contact lines quote empty fields as "",
    // unlike schedule lines.
    std::string data = "\"D\",\" \",\"" + last + "\",\"" + first + "\"";
    for (int i = 0; i < 25; ++i) data += ",\"\"";
    return data + ",\"4D4953432E\",\r\n";
}

// N:Doe;John gives last name Doe and first name John; the title is the file name passed.
TEST(vCard2QDT, OneContactByteForByte) {
    const Conversion c = Convert(Card("N:Doe;John\r\n"), "doe.vcf");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.bytes, ContactFile("doe.vcf", NameOnlyLine("Doe", "John")));
}

// What the current rules mend or transliterate, the classic ones leave as they always did: a
// name in UTF-8 stays those bytes, a card named only by its ORG is not converted.
TEST(vCard2QDT, ClassicKeepsNamesAsRead) {
    // The UTF-8 name bytes pass through unchanged, and the ORG-only card yields no line while the
    // conversion still reports ok.
    const Conversion c = Convert(
        Card("N;CHARSET=UTF-8:Wa\xC5\x82\xC4\x99sa;\xC5\x81ukasz\r\n") + Card("ORG:ACME Ltd\r\nEMAIL:a@b.example\r\n"),
        "pl.vcf");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.bytes, ContactFile("pl.vcf", NameOnlyLine("Wa\xC5\x82\xC4\x99sa", "\xC5\x81ukasz")));
}

// ORG parts are joined with one blank per semicolon, so A;;B gives "A  B", and a NOTE's escaped \n
// becomes 0x1F. EMAIL fills three slots, the PREF one first and the rest in order, so a fourth is
// lost. A work fax also fills the office number when no work voice line exists; CELL and plain TEL
// fill nothing.
TEST(vCard2QDT, FieldSources) {
    // ADR parts are PO box;extended;street;city;region;zip;country. STR joins the non-empty ones
    // of the first three with commas. An untyped ADR goes to the work set, a PREF one replaces an
    // earlier one, and one with only six parts is ignored. A quote followed by a comma gets a
    // blank between them, since SplitDataLine would end the quoted field there.
    const struct {
        std::string lines;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"ORG:A;;B\r\nTITLE:Boss\r\nURL:http://x\r\nBDAY:1970-01-02\r\nNOTE:n1\\nn2\r\n",
         {{"OFCE", "A  B"},
          {"PSTN", "Boss"},
          {"IDN4", "http://x"},
          {"ADF1", "1970-01-02"},
          {"RMRK", "n1\x1Fn2"},
          {"TEL4", ""},
          {"ADF2", ""}}},
        {"EMAIL:one\r\nEMAIL;PREF:two\r\nEMAIL:three\r\nEMAIL:four\r\n",
         {{"IDN1", "two"}, {"IDN2", "one"}, {"IDN3", "three"}}},
        {"EMAIL:one\r\n", {{"IDN1", "one"}, {"IDN2", ""}}},
        {"TEL;WORK;FAX:1\r\nTEL;WORK;VOICE:2\r\n", {{"FAX2", "1"}, {"TEL2", "2"}}},
        {"TEL;WORK;FAX:1\r\n", {{"FAX2", "1"}, {"TEL2", "1"}}},
        {"TEL;HOME:3\r\nTEL;HOME;VOICE:4\r\nTEL;CAR:5\r\nTEL;PAGER:6\r\nTEL;CAR:7\r\n",
         {{"TEL1", "4"}, {"CPS1", "5"}, {"PGR1", "6"}}},
        {"TEL;CELL:5\r\nTEL:6\r\n", {{"TEL1", ""}, {"TEL2", ""}, {"CPS1", ""}, {"TEL4", ""}}},
        {"ADR;WORK:;;1 Main St;Town;ST;02110;Country\r\n",
         {{"STR2", "1 Main St"}, {"CTY2", "Town"}, {"ADR2", "ST"}, {"ZIP2", "02110"}, {"CRY2", "Country"}}},
        {"ADR:PO 9;;Main St;Town;ST;1;C\r\n", {{"STR2", "PO 9,Main St"}, {"CTY2", "Town"}}},
        {"ADR;HOME:a;b;c;d;e;f\r\n", {{"STR1", ""}, {"CTY1", ""}}},
        {"ADR;HOME:a;b;c;d;e;f;g\r\nADR;HOME;PREF:;x;s;c;r;z;k\r\n", {{"STR1", "x,s"}, {"CTY1", "c"}, {"CRY1", "k"}}},
        {"ADR;HOME:;;h;;;;\r\nADR:;;u;;;;\r\n", {{"STR1", "h"}, {"STR2", "u"}}},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:caf=E9=0D=0Aline\r\n", {{"RMRK", "caf\xE9\x1Fline"}}},
        {"NOTE:tab\there\x7F"
         "end\r\n",
         {{"RMRK", "tab here end"}}},
        {"NOTE:He said \"no\", twice\r\n", {{"RMRK", "He said \"no\" , twice"}}},
        {"NOTE:,leading comma\r\n", {{"RMRK", ""}, {"CGR1", "4D4953432E"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // TEL;HOME;VOICE wins over an earlier plain HOME, while of two CAR numbers the first is
        // kept. A quoted-printable =E9 stays one byte, tab and DEL become blanks, and a NOTE
        // starting with a comma comes out empty while the category remains.
        const Conversion result = Convert(Card("N:Doe;John\r\n" + c.lines));
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.contacts.size(), 1u);
        // map::at throws when a tag is missing, so every listed tag must be present in the
        // contact's map.
        for (const auto& [tag, value] : c.expected) EXPECT_EQ(result.contacts[0].at(tag), value) << tag;
    }
}

// The category is the first item of the list, cut to 16 bytes. (none), USER 3, USER 12 and an
// empty or blank-only first item give MISC., while USER 13, USER alone and USER 0 are kept. An
// empty first item is not replaced by the next one.
TEST(vCard2QDT, Categories) {
    const struct {
        std::string lines;
        std::string category;
    } cases[] = {
        {"", "MISC."},
        {"CATEGORIES:Friends,Family\r\n", "Friends"},
        {"CATEGORIES:twenty characters!!!\r\n", "twenty character"},
        {"CATEGORIES:(none)\r\n", "MISC."},
        {"CATEGORIES:USER 3\r\n", "MISC."},
        {"CATEGORIES:USER 12\r\n", "MISC."},
        {"CATEGORIES:USER 13\r\n", "USER 13"},
        {"CATEGORIES:USER\r\n", "USER"},
        {"CATEGORIES:USER 0\r\n", "USER 0"},
        {"CATEGORIES:,Family\r\n", "MISC."},
        {"CATEGORIES:\r\n", "MISC."},
        // Blanks and control bytes only, which the downloader would trim to nothing.
        {"CATEGORIES:\x01\r\n", "MISC."},
        {"CATEGORIES;ENCODING=QUOTED-PRINTABLE:=20\r\n", "MISC."},
        // A line break would put a line of its own into the header.
        {"CATEGORIES;ENCODING=QUOTED-PRINTABLE:A=0D=0A</CATEGORY>\r\n", "A  </CATEGORY>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const Conversion result = Convert(Card("N:Doe\r\n" + c.lines));
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.contacts.size(), 1u);
        EXPECT_EQ(result.contacts[0].at("CGR1"), QdtHex(c.category));
        EXPECT_NE(result.bytes.find("<CATEGORY>\r\n" + c.category + "\r\n</CATEGORY>"), std::string::npos);
    }
}

// The second card's CGR1 is checked against a fixed value. Per the Categories test, CGR1 is the
// QdtHex of the file's header category, which the first card's CATEGORIES sets.
TEST(vCard2QDT, AllContactsCarryTheFirstCategory) {
    const Conversion c = Convert(Card("N:A\r\nCATEGORIES:Work\r\n") + Card("N:B\r\nCATEGORIES:Home\r\n"));
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.contacts.size(), 2u);
    EXPECT_EQ(c.contacts[1].at("NAME"), "B");
    EXPECT_EQ(c.contacts[1].at("CGR1"), "576F726B");
}

// A card without N is skipped while the others convert, but a file of only such cards fails. Text
// after the last card other than blank lines, such as a calendar or a line of words, makes ok
// false, yet the contacts before it are still returned. BEGIN:VCARDS is no card, and a card begun
// inside another card without AGENT still counts as a second contact.
TEST(vCard2QDT, WhichFilesConvert) {
    const struct {
        std::string text;
        bool ok;
        size_t contacts;
    } cases[] = {
        {Card("N:A\r\n") + Card("FN:no name\r\n") + Card("N:C\r\n"), true, 2},
        {Card("FN:no name\r\n"), false, 0},
        {Card("N:A\r\n") + "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false, 1},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false, 0},
        {"BEGIN:VCARDS\r\nN:A\r\nEND:VCARDS\r\n", false, 0},
        {Card("N:A\r\n") + "trailing text\r\n", false, 1},
        // Lines of blanks after the last object end the file like line breaks.
        {Card("N:A\r\n") + "   \r\n\t\r\n \t \r\n", true, 1},
        {Card("N:A\r\n") + "\r\n\r\n", true, 1},
        {"", false, 0},
        {"no objects at all\r\n", false, 0},
        {Card("N:A\r\nBEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n"), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Conversion result = Convert(c.text);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.contacts.size(), c.contacts);
    }
}

// The classic rules still end the conversion at a broken card, now with the card's line and
// the reason instead of an exception.
TEST(vCard2QDT, MalformedInputFailsWithTheReason) {
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {Card("N:A\r\nNOTE;QUOTED-PRINTABLE:x=4\r\n"), "line 1: with a quoted-printable escape cut short or broken"},
        {"BEGIN:VCARD\r\nN:A\r\nEND:VCARDX\r\n", "line 1: without a matching END"},
        {Card("N:A\r\n") + "\r\nBEGIN:VCARD\r\nN:B\r\n", "line 5: cut short at the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const dltest::ContactConversion result = Convert(c.text);
        EXPECT_FALSE(result.ok);
        // FirstUnfinished gives the report's first reason as "line N: reason", N being the broken
        // card's BEGIN line.
        EXPECT_EQ(FirstUnfinished(result.report), c.reason);
    }
}

}  // namespace
}  // namespace download
