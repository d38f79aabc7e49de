// The reader under the current rules: what today's address books and calendars write.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"
#include "vcc.hpp"

namespace download {
namespace {

using Strings = std::vector<std::string>;

// Parses a single content line under the given rules.
vCCProperty Line(const std::string& line, ReadMode mode) {
    vCCProperty p;
    p.Parse(line, mode);
    return p;
}

// Cuts the first object out of text from offset 0 and parses it. The position after the object,
// left in next, is not used.
vCC Object(const std::string& text, ReadMode mode) {
    size_t next = 0;
    vCC parsed(0, mode);
    parsed.SetText(SelectvCCString(text, 0, next, mode));
    parsed.Parse();
    return parsed;
}

TEST(CurrentReader, ContentLines) {
    // values and types are what the current reader makes of the line, and classicValues what the
    // classic reader makes of it.
    const struct {
        std::string line;
        std::string name;
        Strings values;
        Strings types;
        Strings classicValues;  // what the classic reader makes of the same line
        const char* why;
    } cases[] = {
        {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=91a;b",
         "N",
         {"\xC3\x91"
          "a",
          "b"},
         {},
         {"=C3=91a", "b"},
         "quoted-printable after CHARSET"},
        {"TEL;TYPE=cell,voice:1", "TEL", {"1"}, {"CELL", "VOICE"}, {"1"}, "lower-case list"},
        {"TEL;TYPE=\"work,cell\";PREF=1:1",
         "TEL",
         {"1"},
         {"WORK", "CELL", "PREF"},
         {"1"},
         "quoted list, vCard 4.0 PREF"},
        {"TEL;X-FOO;CELL:1", "TEL", {"1"}, {"CELL"}, {"1"}, "unknown word passed over"},
        {"item1.EMAIL;type=INTERNET:a@b", "EMAIL", {"a@b"}, {"INTERNET"}, {"a@b"}, "group prefix"},
        {"NOTE:a\\nb\\,c\\;d\\\\e", "NOTE", {"a\nb,c;d\\e"}, {}, {"a\nb,c;d\\e"}, "escapes"},
        {"N:O\\;Brien;Pat\\,Jr;;;",
         "N",
         {"O;Brien", "Pat,Jr", "", "", ""},
         {},
         {"O\\", "Brien", "Pat\\,Jr", "", "", ""},
         "escaped separator in N"},
        {"ADR:;;1\\, Main St;Town;;;",
         "ADR",
         {"", "", "1, Main St", "Town", "", "", ""},
         {},
         {"", "", "1\\, Main St", "Town", "", "", ""},
         "escaped comma in ADR"},
        {"CATEGORIES:a\\,b,c", "CATEGORIES", {"a,b", "c"}, {}, {"a\\", "b", "c"}, "escaped comma in a list"},
        {"PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ", "PHOTO", {}, {"JPEG"}, {"/9j/4AAQ"}, "binary left unread"},
        {"ATTENDEE;DELEGATED-FROM=\"mailto:a@b\":mailto:c@d",
         "ATTENDEE",
         {"mailto:c@d"},
         {},
         {"a@b\":mailto:c@d"},
         "colon inside a quoted parameter"},
    };
    // Under the current rules, escapes are undone before splitting, a group prefix such as
    // "item1." is dropped, PREF=1 becomes the type PREF, and binary values are not read. The
    // classic reader splits at an escaped separator and keeps the backslash, and splits at a colon
    // inside quotes.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + c.line);
        const vCCProperty current = Line(c.line, ReadMode::Current);
        EXPECT_EQ(current.name, c.name);
        EXPECT_EQ(current.values, c.values);
        EXPECT_EQ(current.parameters.Types(), c.types);
        EXPECT_EQ(Line(c.line, ReadMode::Classic).values, c.classicValues);
    }
    // A quoted parameter value keeps its commas and stays one value. Other returns a pointer,
    // which is null when the parameter is absent.
    const vCCProperty zoned = Line("DTSTART;TZID=\"Canberra, Melbourne, Sydney\":20080530T150000", ReadMode::Current);
    ASSERT_NE(zoned.parameters.Other("TZID"), nullptr);
    EXPECT_EQ(*zoned.parameters.Other("TZID"), "Canberra, Melbourne, Sydney");
    EXPECT_EQ(zoned.values, Strings{"20080530T150000"});
}

TEST(CurrentReader, FoldedAndSoftBrokenLines) {
    // A fold loses one blank under the current rules, so "  two" keeps one space, while the
    // classic reader loses both. The classic reader also stops at a soft break after CHARSET and
    // runs a soft break on into the next line even after an empty one.
    const struct {
        std::string lines;
        std::string note;
        std::string classicNote;
        const char* why;
    } cases[] = {
        {"NOTE:one\r\n  two\r\n", "one two", "onetwo", "a fold loses exactly one blank"},
        {"NOTE:in\r\n\tword\r\n", "inword", "inword", "a tab folds too"},
        {"NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:a=C3=\r\n=91b\r\n",
         "a\xC3\x91"
         "b",
         "a=C3=", "soft break after CHARSET continues the value"},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\n\r\nORG:x\r\n", "a", "aORG:x",
         "a soft break before an empty line ends the value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case is wrapped in the same card, so only the note lines differ.
        const std::string card = "BEGIN:VCARD\r\n" + c.lines + "END:VCARD\r\n";
        const vCC current = Object(card, ReadMode::Current);
        ASSERT_NE(current.FindProperty("NOTE"), nullptr);
        EXPECT_EQ(current.FindProperty("NOTE")->value, c.note);
        const vCC classic = Object(card, ReadMode::Classic);
        ASSERT_NE(classic.FindProperty("NOTE"), nullptr);
        EXPECT_EQ(classic.FindProperty("NOTE")->value, c.classicNote);
    }
}

// The file line of every nested object, whatever the line ends, folds and soft line breaks
// before it: both readers (the text held whole, and the file read in pieces) agree.
TEST(CurrentReader, NestedObjectsKnowTheirFileLine) {
    const ReadMode mode = ReadMode::Current;
    const struct {
        const char* why;
        std::string text;
        std::vector<size_t> lines;  // the outer BEGIN's, then each child's
    } cases[] = {
        {"CR LF, nothing joined",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nEND:VTODO\r\n"
         "END:VCALENDAR\r\n",
         {1, 2, 4}},
        {"lines before the object and empty lines between",
         "junk\n\nBEGIN:VCALENDAR\n\nBEGIN:VEVENT\nEND:VEVENT\n\n\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n",
         {3, 5, 9}},
        {"folded lines",
         "BEGIN:VCALENDAR\r\nX-A:a\r\n b\r\n c\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\n y\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {1, 5, 9}},
        {"a quoted-printable soft line break",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=\nb=\nc\nEND:VEVENT\n"
         "BEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n",
         {1, 2, 7}},
        {"lone CR line ends, and CR CR LF as two",
         "BEGIN:VCALENDAR\rBEGIN:VEVENT\rEND:VEVENT\r\r\nBEGIN:VEVENT\r"
         "END:VEVENT\rEND:VCALENDAR\r",
         {1, 2, 5}},
    };
    platform::PrivateTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string prefix = "BEGIN:VCARD\r\nN:a\r\nEND:VCARD\r\n";  // the count goes on past it
        const std::string text = prefix + c.text;
        platform_test::WriteAll(folder.FilePath("in.vcs"), text);
        LineMap whole;
        LineMap pieces;
        size_t next = 0;
        // The first cut takes the prefix card, and the second, starting from next, takes the
        // calendar. Both record their lines in whole.
        ASSERT_FALSE(SelectvCCString(text, 0, next, mode, &whole).empty());
        const std::string object = SelectvCCString(text, next, next, mode, &whole);
        // Reads the same file in pieces. The first Next returns the card, and the second must
        // return the same calendar text as the cut from the whole text.
        ObjectReader reader(folder.FilePath("in.vcs"), mode);
        ASSERT_FALSE(reader.Next(&pieces).empty());
        EXPECT_EQ(reader.Next(&pieces), object);
        vCC calendar(0, mode);
        calendar.SetText(object);
        calendar.Parse();
        std::vector<size_t> fromWhole{whole.FileLine(0) - 3};
        std::vector<size_t> fromPieces{pieces.FileLine(0) - 3};
        for (const auto& child : calendar.Children()) {
            // LineIndex is the child's line within the object's text, and FileLine maps it back to
            // the line in the file.
            fromWhole.push_back(whole.FileLine(child->LineIndex()) - 3);
            fromPieces.push_back(pieces.FileLine(child->LineIndex()) - 3);
        }
        EXPECT_EQ(fromWhole, c.lines);
        EXPECT_EQ(fromPieces, c.lines);
    }
}

// Under the current rules a nested object of any type, known or not, becomes a child with its own
// properties.
TEST(CurrentReader, NestedObjectsOfAnyTypeAreChildren) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:X\r\nBEGIN:STANDARD\r\nTZOFFSETTO:+0100\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nSUMMARY:s\r\nBEGIN:VALARM\r\n"
        "DESCRIPTION:alarm text\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    vCC calendar = Object(text, ReadMode::Current);
    ASSERT_TRUE(calendar.IsParsed());
    ASSERT_EQ(calendar.Children().size(), 2u);
    EXPECT_EQ(calendar.Children()[0]->GetType(), "VTIMEZONE");
    EXPECT_EQ(calendar.Children()[0]->Children().at(0)->GetType(), "STANDARD");
    // TZID belongs to the VTIMEZONE child, so the calendar itself does not have it.
    EXPECT_EQ(calendar.FindProperty("TZID"), nullptr);
    const vCC& event = *calendar.Children()[1];
    EXPECT_EQ(event.FindProperty("DESCRIPTION"), nullptr) << "the alarm's text stays with the alarm";
    ASSERT_EQ(event.Children().size(), 1u);
    EXPECT_EQ(event.Children()[0]->FindProperty("DESCRIPTION")->value, "alarm text");

    // The classic reader keeps the lines of unknown objects as properties of the event.
    vCC classic = Object(text, ReadMode::Classic);
    // Under the classic rules, the alarm's DESCRIPTION becomes a property of the event.
    EXPECT_NE(classic.Children().at(0)->FindProperty("DESCRIPTION"), nullptr);

    // A nested BEGIN without its END stays a line of its parent.
    const vCC open = Object("BEGIN:VEVENT\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VEVENT\r\n", ReadMode::Current);
    EXPECT_TRUE(open.IsParsed());
    EXPECT_TRUE(open.Children().empty());
    EXPECT_NE(open.FindProperty("TRIGGER"), nullptr);
}

// Nested objects that never end are matched in one pass: a crafted card of many of them reads
// in time proportional to its size.
TEST(CurrentReader, UnclosedNestedObjectsReadInLinearTime) {
    // 200,000 nested BEGIN lines, none of them closed. Matching each one by searching ahead for
    // its END would take quadratic time.
    std::string card = "BEGIN:VCARD\r\nN:A\r\n";
    for (int i = 0; i < 200000; ++i) card += "BEGIN:X\r\n";
    card += "END:VCARD\r\n";
    const auto started = std::chrono::steady_clock::now();
    const vCC parsed = Object(card, ReadMode::Current);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(parsed.IsParsed());
    ASSERT_EQ(parsed.Properties().size(), 1u) << "a BEGIN of no known object is dropped, as before";
    EXPECT_EQ(parsed.Properties()[0].name, "N");
}

// Objects left open deep inside a calendar, and ENDs of objects that are not open, are told
// apart in one pass: a crafted calendar of many of both cuts in time proportional to its size.
TEST(CurrentReader, StrayEndsAmongOpenObjectsReadInLinearTime) {
    // 100,000 pairs of unclosed event and to-do BEGINs, followed by 200,000 ENDs of a card that
    // was never opened.
    std::string calendar = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 100000; ++i) calendar += "BEGIN:VEVENT\r\nBEGIN:VTODO\r\n";
    for (int i = 0; i < 200000; ++i) calendar += "END:VCARD\r\n";
    calendar += "END:VCALENDAR\r\n";
    const auto started = std::chrono::steady_clock::now();
    // The reader works on the text in memory rather than on a file.
    ObjectReader reader(std::string_view(calendar), ReadMode::Current);
    const CutObject cut = reader.NextObject();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(cut.status, SelectStatus::Found) << "the calendar's own END closes everything open inside it";
    // The cut holds the whole input, with none of the unclosed objects or stray ENDs dropped.
    EXPECT_EQ(cut.text, calendar);
}

}  // namespace
}  // namespace download
