/*
 * Tests the reading layer under the converters. GetLine and LoadTextFile split text into lines,
 * vCCProperty and vCCParams parse one property line, SelectvCCString cuts one object's text out,
 * and vCC parses that text into properties and child objects. ObjectReader cuts objects one after
 * another from a string or a file and reports where each began and how it ended. The helpers chain
 * these in the order the object tests need: select, SetText, then Parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "vcc.hpp"

namespace download {
namespace {

using Strings = std::vector<std::string>;

// Returns the property whatever Parse reports; callers check ok themselves.
vCCProperty ParsedLine(const std::string& line) {
    vCCProperty p;
    p.Parse(line);
    return p;
}

// Cuts the first object out of text and parses it.
vCC ParsedObject(const std::string& text) {
    // Starts at 0 and takes only the first object; next is not used afterwards.
    size_t next = 0;
    std::string object = SelectvCCString(text, 0, next);
    vCC parsed;
    // SetText must come before Parse, which reads the text set here.
    parsed.SetText(object);
    parsed.Parse();
    return parsed;
}

TEST(GetLine, AnyRunOfLineBreaksEndsOneLine) {
    // The four break bytes after ab form one run, so next is 6, the start of cd, and no empty line
    // is given.
    const std::string text = "ab\r\n\r\ncd\nef\rg";
    size_t next = 0;
    EXPECT_EQ(GetLine(text, 0, next), "ab");
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(GetLine(text, next, next), "cd");
    EXPECT_EQ(GetLine(text, next, next), "ef");
    // The last line has no break after it, so next becomes kNoPosition.
    EXPECT_EQ(GetLine(text, next, next), "g");
    EXPECT_EQ(next, kNoPosition);
    // Also kNoPosition when only a break follows the line and nothing is left to read.
    EXPECT_EQ(GetLine("x\r\n", 0, next), "x");
    EXPECT_EQ(next, kNoPosition);
}

// Line ends are looked for eight bytes a step: one in any place of a step, or none at all, and
// bytes close to CR and LF must all read as they did byte by byte.
TEST(GetLine, LineEndsInEveryPlaceOfAStep) {
    const struct {
        std::string text;
        size_t pos;
        std::string line;
        size_t next;
        const char* why;
    } cases[] = {
        {"\r\nrest", 0, "", 2, "line end first"},
        {"abcdefg\rrest", 0, "abcdefg", 8, "CR last in the first step"},
        {"abcdefgh\nrest", 0, "abcdefgh", 9, "LF first in the second step"},
        {"abcdefghi\r\nrest", 0, "abcdefghi", 11, "CR LF across two steps"},
        {"abcdefghijklmno\nx", 0, "abcdefghijklmno", 16, "LF last in the second step"},
        {"xyzabcdefghij\rk", 3, "abcdefghij", 14, "a start inside a step"},
        {"abcdefghijklmnop", 0, "abcdefghijklmnop", kNoPosition, "no line end, whole steps"},
        {"abcdefghijklmnopq", 0, "abcdefghijklmnopq", kNoPosition, "no line end, a byte past the steps"},
        {"\x8D\x8A\x0C\x0E\x0B\x09\x2D\x4A\x1D\x1A\rk", 0, "\x8D\x8A\x0C\x0E\x0B\x09\x2D\x4A\x1D\x1A", 11,
         "bytes one bit away from CR or LF"},
        {std::string("ab\0cdefghij\nk", 13), 0, std::string("ab\0cdefghij", 11), 12, "a NUL byte ends no line"},
    };
    // next is the index just past the whole break run: in abcdefghi\r\n the CR sits at 9 and the
    // LF at 10, so next is 11. A NUL byte inside a line stays in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        size_t next = 0;
        EXPECT_EQ(GetLine(c.text, c.pos, next), c.line);
        EXPECT_EQ(next, c.next);
    }
}

// The text is cut at the first NUL, the LF inside is kept as it is, and CR LF is appended, so
// ab\ncd\0ef becomes ab\ncd\r\n; a missing file gives no value rather than an empty text.
TEST(LoadTextFile, EndsAtTheFirstNulAndAddsCrLf) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("a.vcf"), std::string("ab\ncd\0ef", 8));
    EXPECT_EQ(LoadTextFile(dir.FilePath("a.vcf")), std::optional<std::string>("ab\ncd\r\n"));
    EXPECT_FALSE(LoadTextFile(dir.FilePath("missing.vcf")).has_value());
}

// In these rows encoding is 0 for none, 1 for quoted-printable and 2 for base64.
TEST(Property, NamesGroupsValuesAndParameters) {
    const struct {
        std::string line;
        std::string name;
        std::string group;
        Strings values;
        Strings types;
        int encoding;
    } cases[] = {
        {"TEL;HOME;VOICE:123", "TEL", "", {"123"}, {"HOME", "VOICE"}, 0},
        {"TEL;TYPE=home,fax:1", "TEL", "", {"1"}, {"HOME", "FAX"}, 0},
        {"TEL;X-CUSTOM:1", "TEL", "", {"1"}, {}, 0},
        {"tel;type=Work;X-A;HOME:1", "TEL", "", {"1"}, {"WORK"}, 0},
        {"item1.EMAIL:x", "EMAIL", "item1", {"x"}, {}, 0},
        {"a.b.email:x", "EMAIL", "a.b", {"x"}, {}, 0},
        {"N:Doe;John;;;", "N", "", {"Doe", "John", "", "", ""}, {}, 0},
        {"NOTE:a\\nb", "NOTE", "", {"a\nb"}, {}, 0},
        {"NOTE:a\\Nb\\rc\\,d\\\\e", "NOTE", "", {"a\nb\rc,d\\e"}, {}, 0},
        {"NOTE:ends with \\", "NOTE", "", {"ends with \\"}, {}, 0},
        {"ORG:A\\;B", "ORG", "", {"A\\", "B"}, {}, 0},
        {"CATEGORIES:Friends,Family", "CATEGORIES", "", {"Friends", "Family"}, {}, 0},
        {"ADR:a;;b;", "ADR", "", {"a", "", "b", ""}, {}, 0},
        {"NOTE:", "NOTE", "", {""}, {}, 0},
        {"NOTE: \t ", "NOTE", "", {""}, {}, 0},
        {"NOTE:  lead", "NOTE", "", {"lead"}, {}, 0},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db", "NOTE", "", {"a=b"}, {}, 1},
        {"NOTE;QUOTED-PRINTABLE:a=3D\\n", "NOTE", "", {"a=\n"}, {}, 1},
        {"NOTE;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:abc=3D", "NOTE", "", {"abc=3D"}, {}, 0},
        {"NOTE;ENCODING=8BIT:x=41", "NOTE", "", {"x=41"}, {}, 0},
        {"PHOTO;ENCODING=BASE64;TYPE=JPEG:QUJD", "PHOTO", "", {"QUJD"}, {"JPEG"}, 2},
        {"PHOTO;ENCODING=b:QUJD", "PHOTO", "", {"QUJD"}, {}, 2},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=00b", "NOTE", "", {"a"}, {}, 1},
    };
    // Types are upper-cased and split from a TYPE= list; X- words are no types, and HOME after X-A
    // is not listed. The group is everything before the last dot. Values split on semicolons, and
    // CATEGORIES also on commas; a backslash before n, N, r, comma or backslash is unescaped,
    // while an escaped semicolon still splits and keeps its backslash. A blank value is one empty
    // value, and leading spaces go. With CHARSET=SHIFT_JIS quoted-printable stays undecoded, a
    // decoded =00 ends the value, and base64 text stays as given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const vCCProperty p = ParsedLine(c.line);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.group, c.group);
        EXPECT_EQ(p.values, c.values);
        EXPECT_EQ(p.parameters.Types(), c.types);
        EXPECT_EQ(p.encoding, c.encoding);
    }
}

// Names and parameter words are upper-cased by the code page's rule whether they are plain
// ASCII or not; a word with a letter past ASCII is no known word.
TEST(Property, NamesAndWordsUpperCasedByTheCodePageRule) {
    const struct {
        std::string line;
        ReadMode mode;
        std::string name;
        Strings types;
        int encoding;
        const char* why;
    } cases[] = {
        {"x-n\xE4me:1", ReadMode::Classic, "X-N\xC4ME", {}, 0, "accented small letter"},
        {"\xFF\x9A\xF7\xDF:1",
         ReadMode::Classic,
         "\x9F\x8A\xF7\xDF",
         {},
         0,
         "letters with capitals elsewhere, and none"},
        {"tEl;hOmE;vOiCe:1", ReadMode::Classic, "TEL", {"HOME", "VOICE"}, 0, "mixed case"},
        {"TEL;H\xD6ME;WORK:1", ReadMode::Classic, "TEL", {}, 0, "classic rules stop at a word they do not know"},
        {"TEL;H\xD6ME;WORK:1", ReadMode::Current, "TEL", {"WORK"}, 0, "current rules pass it over"},
        {"TEL;type=h\xF6me,work:1", ReadMode::Current, "TEL", {"H\xD6ME", "WORK"}, 0, "a TYPE list keeps any word"},
        {"NOTE;quoted-printable;BASE64:=41", ReadMode::Classic, "NOTE", {}, 1, "the first encoding named counts"},
        {"NOTE;ENCODING=quoted-printable\xE4:=41", ReadMode::Classic, "NOTE", {}, 1, "an encoding by its first letter"},
    };
    // Classic mode stops at the first parameter word it does not know, losing WORK after it, while
    // current mode skips that word. A TYPE= list keeps any word, upper-cased; the first encoding
    // named wins, and an ENCODING value is known by its first letter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        vCCProperty p;
        EXPECT_TRUE(p.Parse(c.line, c.mode));
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.parameters.Types(), c.types);
        EXPECT_EQ(p.encoding, c.encoding);
    }
}

TEST(Property, LineWithoutColonAndMalformedEscape) {
    vCCProperty p;
    // Without a colon Parse fails and leaves name and values empty.
    EXPECT_FALSE(p.Parse("no colon here"));
    EXPECT_TRUE(p.name.empty());
    EXPECT_TRUE(p.values.empty());
    // A quoted-printable escape that is cut short or not hex throws MalformedText instead of
    // returning false.
    EXPECT_THROW(p.Parse("NOTE;ENCODING=QUOTED-PRINTABLE:ab=4"), MalformedText);
    EXPECT_THROW(p.Parse("NOTE;QUOTED-PRINTABLE:ab=4Gc"), MalformedText);
}

// Each Set returns whether it got through every word: LANGUAGE=de stops it, so WORK is not taken.
// B alone means base64, and ENCODING=7BIT or an empty ENCODING= leaves no encoding.
TEST(Parameters, EncodingWordsAndStops) {
    vCCParams params;
    EXPECT_TRUE(params.Set({"ENCODING=quoted-printable", "VALUE=URL", "PREF"}));
    EXPECT_EQ(params.GetEncoding(), 1);
    EXPECT_EQ(params.ValueTypes(), Strings{"URL"});
    EXPECT_FALSE(params.Set({"HOME", "LANGUAGE=de", "WORK"}));
    EXPECT_EQ(params.Types(), Strings{"HOME"});
    EXPECT_TRUE(params.Set({"B"}));
    EXPECT_EQ(params.GetEncoding(), 2);
    EXPECT_TRUE(params.Set({"ENCODING=7BIT"}));
    EXPECT_EQ(params.GetEncoding(), 0);
    EXPECT_TRUE(params.Set({"ENCODING="}));
    EXPECT_EQ(params.GetEncoding(), 0);
}

// Each input must yield the same CR LF text. LF or CR line ends, blank lines and a missing last
// break are normalised, and text before BEGIN is skipped. A folded line is joined with all leading
// blanks of the continuation dropped, so the gap between words comes from the space before each
// break.
TEST(SelectObject, LineEndsBlankLinesAndFoldingReadTheSame) {
    const std::string expected = "BEGIN:VCARD\r\nN:Doe;John\r\nNOTE:one two three\r\nEND:VCARD\r\n";
    const std::string inputs[] = {
        "BEGIN:VCARD\r\nN:Doe;John\r\nNOTE:one two three\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\nN:Doe;John\nNOTE:one two three\nEND:VCARD\n",
        "BEGIN:VCARD\rN:Doe;John\rNOTE:one two three\rEND:VCARD\r",
        "BEGIN:VCARD\r\n\r\nN:Doe;John\n\n\nNOTE:one two three\r\n\r\nEND:VCARD",
        "BEGIN:VCARD\r\nN:Doe;John\r\nNOTE:one \r\n  two \r\n\t three\r\nEND:VCARD\r\n",
        "text before\r\nNOTE:x\r\nBEGIN:VCARD\r\nN:Doe;John\r\nNOTE:one two three\r\nEND:VCARD\r\n",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        size_t next = 0;
        EXPECT_EQ(SelectvCCString(input, 0, next), expected);
    }
    // The folded NOTE also parses to one value.
    const vCC object = ParsedObject(inputs[4]);
    ASSERT_NE(object.FindProperty("NOTE"), nullptr);
    EXPECT_EQ(object.FindProperty("NOTE")->value, "one two three");
}

// A trailing = is a soft break: the next line is joined, its leading blanks dropped, before
// escapes are decoded. So =D0= followed by =A1, and x== followed by D0=A1, each read as two whole
// escapes, and a line holding only = joins on again.
TEST(SelectObject, QuotedPrintableContinuationsJoinBeforeDecoding) {
    const struct {
        std::string lines;
        std::string value;
    } cases[] = {
        {"NOTE;ENCODING=QUOTED-PRINTABLE:abc=\r\n  def=3Dx", "abcdef=x"},
        // An escape split by the soft break is whole once the lines are joined.
        {"N;ENCODING=QUOTED-PRINTABLE:=D0=\r\n=A1", "\xD0\xA1"},
        {"N;ENCODING=QUOTED-PRINTABLE:x==\r\nD0=A1", "x\xD0\xA1"},
        {"NOTE;QUOTED-PRINTABLE:a=\r\n   =\r\nb", "ab"},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0A=\r\nb", "a\r\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const vCC object = ParsedObject("BEGIN:VCARD\r\n" + c.lines + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(object.Properties().size(), 1u);
        EXPECT_EQ(object.Properties()[0].value, c.value);
    }
}

TEST(SelectObject, NextPositionAndIncompleteObjects) {
    const std::string text = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\nafter\r\n";
    // On success next is the first byte past the object's END line.
    size_t next = 0;
    ASSERT_FALSE(SelectvCCString(text, 0, next).empty());
    EXPECT_EQ(text.substr(next), "after\r\n");
    size_t unchanged = 7;
    // With no object, an empty string is returned and next is left as it was, here 7; an unclosed
    // object or a VJOURNAL also yields nothing.
    EXPECT_TRUE(SelectvCCString(text, next, unchanged).empty());
    EXPECT_EQ(unchanged, 7u);
    EXPECT_TRUE(SelectvCCString("BEGIN:VCARD\r\nN:A\r\n", 0, unchanged).empty());
    EXPECT_TRUE(SelectvCCString("BEGIN:VJOURNAL\r\nEND:VJOURNAL\r\n", 0, unchanged).empty());
    // A BEGIN value that only starts with a type word is accepted here.
    EXPECT_FALSE(SelectvCCString("BEGIN:VCARDS\r\nEND:VCARD\r\n", 0, unchanged).empty());
}

TEST(ObjectModel, CalendarWithEventsAndTodo) {
    vCC calendar = ParsedObject(
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:a\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:b\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nSUMMARY:c\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n");
    // The VERSION line is the calendar's one property; no BEGIN or END line is counted as a
    // property, and each child sits at depth 1.
    EXPECT_TRUE(calendar.IsParsed());
    EXPECT_EQ(calendar.GetType(), "VCALENDAR");
    ASSERT_EQ(calendar.Children().size(), 3u);
    EXPECT_EQ(calendar.Properties().size(), 1u);
    const char* types[] = {"VEVENT", "VEVENT", "VTODO"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calendar.Children()[i]->GetType(), types[i]);
        EXPECT_EQ(calendar.Children()[i]->Depth(), 1);
    }
    EXPECT_EQ(calendar.GetDescendants(1).size(), 3u);
    EXPECT_EQ(calendar.GetProperties("VERSION").size(), 1u);
    EXPECT_TRUE(calendar.HasValue("VERSION", 0, 0));
    EXPECT_FALSE(calendar.HasValue("VERSION", 0, 1));
    EXPECT_FALSE(calendar.HasValue("VERSION", 1, 0));

    // Copying a vCC gives it children of its own rather than the same pointers.
    const vCC copy = calendar;
    ASSERT_EQ(copy.Children().size(), 3u);
    EXPECT_NE(copy.Children()[0].get(), calendar.Children()[0].get());
    EXPECT_EQ(copy.Children()[1]->FindProperty("SUMMARY")->value, "b");
}

TEST(ObjectModel, NestedObjectsOfUnknownTypes) {
    // An unknown BEGIN searches on for the next known object: the time zone before the event
    // gives no properties; the alarm inside the event finds nothing, so its lines stay with
    // the event.
    vCC calendar = ParsedObject(
        "BEGIN:VCALENDAR\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:x\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:a\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n");
    ASSERT_EQ(calendar.Children().size(), 1u);
    EXPECT_TRUE(calendar.Properties().empty());
    const vCC& event = *calendar.Children()[0];
    Strings names;
    for (const auto& p : event.Properties()) names.push_back(p.name);
    // END:VALARM stays as a property named END of the event, while END:VEVENT closes it; the time
    // zone's TZID is kept nowhere.
    EXPECT_EQ(names, (Strings{"SUMMARY", "TRIGGER", "END"}));
}

TEST(ObjectModel, DescendantsGoTwoLevelsDown) {
    vCC top = ParsedObject(
        "BEGIN:VCARD\r\nN:a\r\n"
        "BEGIN:VCARD\r\nN:b\r\nBEGIN:VCARD\r\nN:c\r\nBEGIN:VCARD\r\nN:d\r\nEND:VCARD\r\n"
        "END:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n");
    Strings names;
    // GetDescendants(1) gives b and c, the child and the grandchild, and not d one level further
    // down.
    for (const vCC* d : top.GetDescendants(1)) names.push_back(d->FindProperty("N")->value);
    EXPECT_EQ(names, (Strings{"b", "c"}));
}

TEST(ObjectModel, MalformedObjectsRaiseInsteadOfReadingPastTheEnd) {
    // END of a type that only starts like the BEGIN's: cut out by prefix, never closed.
    EXPECT_THROW(ParsedObject("BEGIN:VCARD\r\nN:a\r\nEND:VCARDX\r\n"), MalformedText);
    EXPECT_THROW(ParsedObject("BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:=4\r\nEND:VCARD\r\n"), MalformedText);
    // Two hundred nested BEGIN lines are refused with MalformedText.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "BEGIN:VCARD\r\n";
    for (int i = 0; i < 200; ++i) deep += "END:VCARD\r\n";
    EXPECT_THROW(ParsedObject(deep), MalformedText);
}

TEST(ObjectModel, FirstLineMustBeAKnownBeginExactly) {
    vCC object;
    object.SetText("BEGIN:VCARDS\r\nEND:VCARDS\r\n");
    // BEGIN:VCARDS, which SelectvCCString accepts, fails here and leaves the type empty; letter
    // case and blanks around the type word do not matter.
    EXPECT_FALSE(object.Parse());
    EXPECT_EQ(object.GetType(), "");
    object.SetText("begin: vcard \r\nEND:VCARD\r\n");
    EXPECT_TRUE(object.Parse());
    EXPECT_EQ(object.GetType(), "VCARD");
}

// Each object a reader cuts out: how it ended, its first line and, when it did not end, the line
// that said so.
std::vector<std::string> CutAll(ObjectReader& reader) {
    std::vector<std::string> cuts;
    // Loops until a NoBegin cut; each entry is the status number, then @ and the first line, then
    // / and the problem line, which is 0 when the object ended normally.
    for (CutObject cut = reader.NextObject(); cut.status != SelectStatus::NoBegin; cut = reader.NextObject()) {
        cuts.push_back(std::to_string(static_cast<int>(cut.status)) + "@" + std::to_string(cut.firstLine) + "/" +
                       std::to_string(cut.problemLine));
    }
    return cuts;
}

// The file read in pieces and the text held whole count the same lines, whatever ends them.
TEST(ObjectReader, FileAndTextCountTheSameLines) {
    const std::string card = "BEGIN:VCARD\r\nN:a\r\nEND:VCARD\r\n";
    // A CR LF pair split between the first two 64 KiB pieces of the file.
    std::string split = "BEGIN:VCARD\r\nNOTE:";
    split += std::string((1 << 16) - 1 - split.size(), 'x') + "\r\nEND:VCARD\r\n" + card;
    const struct {
        const char* why;
        std::string text;
        std::vector<std::string> cuts;  // status (0 found, 2 unclosed, 3 next begins, 4 joined) @ line / line
    } cases[] = {
        {"CR LF, LF and CR alone each end a line",
         "BEGIN:VCARD\nN:a\rEND:VCARD\r\n\r\n\n\r" + card,
         {"0@1/0", "0@7/0"}},
        {"a folded line counts", "BEGIN:VCARD\r\nNOTE:a\r\n b\r\nEND:VCARD\r\n" + card, {"0@1/0", "0@5/0"}},
        {"a joined line starts the next object on the same line",
         "BEGIN:VCARD\r\nN:a\r\nEND:VCARDBEGIN:VCARD\r\nN:b\r\nEND:VCARD\r\n",
         {"4@1/3", "0@3/0"}},
        {"a BEGIN of the same type before the END", "BEGIN:VCARD\r\nN:a\r\n" + card, {"3@1/3", "0@3/0"}},
        {"the text ends inside an object", card + "BEGIN:VCARD\r\nN:b", {"0@1/0", "2@4/5"}},
        {"a CR LF pair across the pieces", split, {"0@1/0", "0@4/0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The same text is cut from memory and from a file, and both readers must give the same
        // list.
        ObjectReader text(std::string_view(c.text), ReadMode::Current);
        EXPECT_EQ(CutAll(text), c.cuts);
        platform::PrivateTempFolder folder;
        platform_test::WriteAll(folder.FilePath("objects.vcf"), c.text);
        ObjectReader file(folder.FilePath("objects.vcf"), ReadMode::Current);
        EXPECT_EQ(CutAll(file), c.cuts);
    }
}

}  // namespace
}  // namespace download
