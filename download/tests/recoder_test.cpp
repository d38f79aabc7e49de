// Recoding into the organizer's code page through iconv.
#include <gtest/gtest.h>

#include <string>

#include "conversion_report.hpp"
#include "recoder.hpp"

namespace download {
namespace {

// Each row runs the plain conversion without transliteration. The text is read in the row's
// charset and written in the row's code page. The expected count is how many '?' the result holds,
// one for each character the code page lacks and one for each byte run that forms no character. In
// the rows shown, an empty or unknown charset name leaves the bytes as given, with no replacement.
TEST(TextRecoder, IntoTheCodePage) {
    const struct {
        std::string codePage;
        std::string text;
        std::string charset;
        std::string expected;
        // How many replacements the row's one call makes. In the Shift-JIS row two input bytes
        // give a single '?', and in the cut-off row two trailing bytes give one, so the count is
        // per character or broken sequence, not per byte.
        size_t replaced;
        const char* why;
    } cases[] = {
        {"Windows-1252", "M\xC3\xBCller \xE2\x82\xAC", "UTF-8", "M\xFCller \x80", 0, "umlaut and euro sign"},
        {"Windows-1252", "\xE5\xB1\xB1\xE7\x94\xB0 Taro", "utf-8", "?? Taro", 2, "Japanese lacks a place"},
        {"Windows-1252", "caf\xE9", "ISO-8859-1", "caf\xE9", 0, "another declared charset"},
        {"Windows-1252", "\x8A\x9E", "SHIFT_JIS", "?", 1, "Shift-JIS character"},
        {"Windows-1252", "a\xC3(b", "UTF-8", "a?(b", 1, "malformed UTF-8 byte"},
        {"Windows-1252", "ab\xE2\x82", "UTF-8", "ab?", 1, "sequence cut off at the end"},
        {"Windows-1252", "M\xFCller", "", "M\xFCller", 0, "no charset: the PC's bytes"},
        {"Windows-1252", "M\xFCller", "X-NO-SUCH-CHARSET", "M\xFCller", 0, "unknown charset: unchanged"},
        {"1251", "\xD0\x94\xD0\xB0", "UTF-8", "\xC4\xE0", 0, "a code page by its number"},
        {"Windows-1252", std::string(100000, 'a'), "UTF-8", std::string(100000, 'a'), 0, "plain ASCII"},
        {"Windows-1252", "M\xFCller", "../../tmp/evil", "M\xFCller", 0, "a path is no charset name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh recoder for each row, so Replaced() reflects only this row's call and not a
        // total over the table.
        TextRecoder recoder(c.codePage);
        // The two-argument form asks for no change record; only the returned bytes and the
        // recoder's counter are checked.
        EXPECT_EQ(recoder.ToCodePage(c.text, c.charset), c.expected);
        EXPECT_EQ(recoder.Replaced(), c.replaced);
    }
}

// With transliteration, only the characters the code page lacks take a readable form; what
// has none stays '?'.
TEST(TextRecoder, TransliteratesWhatTheCodePageLacks) {
    // The charset member has a default and stands last, so rows can leave it out of their brace
    // list; only the ISO-8859-2 row names another charset.
    const struct {
        std::string codePage;
        std::string text;  // UTF-8 unless charset says otherwise
        std::string expected;
        // Counted per input character, not per output letter. In the kana row three characters
        // become the six letters of "yamada", and the count is 3. In the "L?l" row the two letters
        // count here and the emoji counts as one replacement.
        size_t transliterated;
        size_t replaced;
        const char* why;
        std::string charset = "UTF-8";
    } cases[] = {
        {"Windows-1252", "\xC5\x81ukasz Wa\xC5\x82\xC4\x99sa", "Lukasz Walesa", 3, 0, "Polish letters 1252 lacks"},
        {"Windows-1250", "\xC5\x81ukasz Wa\xC5\x82\xC4\x99sa", "\xA3ukasz Wa\xB3\xEAsa", 0, 0,
         "a code page with Polish letters keeps them"},
        {"Windows-1252", "Dvo\xC5\x99\xC3\xA1k", "Dvor\xE1k", 1, 0, "Czech: only the r with caron, the a-acute stays"},
        {"Windows-1252",
         "M\xC3\xBCller Stra\xC3\x9F"
         "e",
         "M\xFCller Stra\xDF"
         "e",
         0, 0, "German letters 1252 has stay"},
        {"Windows-1251", "M\xC3\xBCller \xC3\x98rsted", "Muller Orsted", 2, 0,
         "German and Nordic letters in a Cyrillic code page: base letters"},
        {"Windows-1252", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
         "Ivan Ivanov", 10, 0, "Russian in Latin letters"},
        {"Windows-1251", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xC8\xE2\xE0\xED", 0, 0,
         "a Cyrillic code page keeps Cyrillic"},
        {"Windows-1252", "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82", "Giorgos", 7, 0,
         "Greek; the accented o 1252 lacks loses its marks"},
        {"Windows-1252", "\xE5\xB1\xB1\xE7\x94\xB0 Taro", "shan ti\xE1n Taro", 2, 0,
         "CJK romanised; a letter 1252 has keeps its accent"},
        {"Windows-1252", "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0", "yamada", 3, 0, "Japanese kana"},
        {"Windows-1252", "ok \xF0\x9F\x98\x80", "ok ?", 0, 1, "an emoji has no readable form"},
        {"Windows-1252", "\xC5\x81\xF0\x9F\x98\x80\xC5\x82", "L?l", 2, 1,
         "a run that has no form as a whole: each character on its own"},
        {"Windows-1252",
         "e\xCC\x81"
         "t\xC3\xA9",
         "\xE9"
         "t\xE9",
         0, 0, "a combining accent joins its letter"},
        {"Windows-1252", "\xC5\x81\xC3(", "L?(", 1, 1, "a malformed byte stays '?'"},
        {"Windows-1252",
         "\xA3\xF3"
         "d\xBC",
         "L\xF3"
         "dz",
         2, 0, "a declared charset, then transliterated", "ISO-8859-2"},
        {"Windows-1252", "caf\xC3\xA9", "caf\xE9", 0, 0, "nothing lacking: the plain way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The second constructor argument turns transliteration on. The plain recoder would give
        // '?' for each lacking character instead, as the next test shows for the same name.
        TextRecoder recoder(c.codePage, true);
        RecodeChange change;
        // The change record must end up with the same two counts as the recoder's own counters;
        // both pairs are compared below.
        EXPECT_EQ(recoder.ToCodePage(c.text, c.charset, &change), c.expected);
        EXPECT_EQ(recoder.Transliterated(), c.transliterated);
        EXPECT_EQ(recoder.Replaced(), c.replaced);
        EXPECT_EQ(change.transliterated, c.transliterated);
        EXPECT_EQ(change.replaced, c.replaced);
    }
}

// What a changed value tells the findings and the trace, in UTF-8 both sides.
TEST(TextRecoder, DescribesTheChange) {
    const std::string walesa = "Wa\xC5\x82\xC4\x99sa";
    TextRecoder on("Windows-1252", true);
    RecodeChange change;
    // original keeps the input as given, and written holds the result back in UTF-8, so "Walesa"
    // here rather than code-page bytes.
    on.ToCodePage(walesa, "UTF-8", &change);
    EXPECT_EQ(change.original, walesa);
    EXPECT_EQ(change.written, "Walesa");

    TextRecoder off("Windows-1252");
    RecodeChange unchanged;
    // Without transliteration, the two letters the code page lacks become one '?' each. replaced
    // is then 2, and written equals the returned text.
    EXPECT_EQ(off.ToCodePage(walesa, "UTF-8", &unchanged), "Wa??sa");
    EXPECT_EQ(unchanged.replaced, 2u);
    EXPECT_EQ(unchanged.transliterated, 0u);
    EXPECT_EQ(unchanged.written, "Wa??sa");
    EXPECT_EQ(off.Transliterated(), 0u);

    // With keepFindings set, each NoteRecoding call below is expected to add one finding. The line
    // number and field name pass through unchanged.
    ConversionReport report;
    report.keepFindings = true;
    NoteRecoding(report, change, 7, "Lech Wa\xC5\x82\xC4\x99sa", "N");
    NoteRecoding(report, unchanged, 9, "Lech", "FN");
    ASSERT_EQ(report.findings.size(), 2u);
    // A change with transliterations is filed as Transliterated, and one with only replacements as
    // Replaced. In both, the detail joins the original and written text around the same separator.
    EXPECT_EQ(report.findings[0].kind, Finding::Kind::Transliterated);
    EXPECT_EQ(report.findings[0].line, 7u);
    EXPECT_EQ(report.findings[0].field, "N");
    EXPECT_EQ(report.findings[0].detail, walesa + " \xE2\x86\x92 Walesa");
    EXPECT_EQ(report.findings[1].kind, Finding::Kind::Replaced);
    EXPECT_EQ(report.findings[1].detail, walesa + " \xE2\x86\x92 Wa??sa");
}

// Usable() is true for a code page iconv can open, named in full or by its bare number. It is
// false for an unknown name and for a file path.
TEST(TextRecoder, KnowsWhichCodePagesExist) {
    EXPECT_TRUE(TextRecoder("Windows-1252").Usable());
    EXPECT_TRUE(TextRecoder("1250").Usable());
    EXPECT_FALSE(TextRecoder("no-such-code-page").Usable());
    EXPECT_FALSE(TextRecoder("/lib/x86_64-linux-gnu/gconv/ISO8859-1.so").Usable());
    // A bare number gains the "CP" prefix; a name that is not a bare number passes through as
    // given.
    EXPECT_EQ(IconvCodePageName("1252"), "CP1252");
    EXPECT_EQ(IconvCodePageName("ISO-8859-15"), "ISO-8859-15");
}

}  // namespace
}  // namespace download
