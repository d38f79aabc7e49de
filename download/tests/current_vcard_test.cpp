// Contacts under the current rules: the mends, character sets, and the classic switch.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "conversion_support.hpp"
#include "qdt_writer.hpp"
#include "recoder.hpp"

namespace download {
namespace {

using dltest::ConvertContacts;

// Current rules with the Windows-1252 code page. CheckBoth switches to ConvertOptions::Classic()
// for the other half of each case.
const ConvertOptions kCurrent = ConvertOptions::Current("Windows-1252");

// Adds no VERSION line. Cases that need a version's default character set write it themselves.
std::string Card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

// The maps are keyed by output item tags. Only the listed tags are checked, and an empty map means
// the conversion is expected to fail, not to yield a contact.
struct CardCase {
    std::string lines;
    std::map<std::string, std::string> current;  // fields by item tag
    std::map<std::string, std::string> classic;  // the same card under Classic=1
    const char* why;
};

// Runs one card under both rule sets. The trace holds the reason and the raw lines, so a failure
// shows the input. std::map::at throws when a tag is missing, which gtest reports as a failure.
void CheckBoth(const CardCase& c) {
    SCOPED_TRACE(std::string(c.why) + "\n" + c.lines);
    for (const bool classic : {false, true}) {
        const auto result = ConvertContacts(Card(c.lines), classic ? ConvertOptions::Classic() : kCurrent);
        const auto& expected = classic ? c.classic : c.current;
        // An empty expectation stands for "skipped": result.ok must be false, and no field is
        // read.
        if (expected.empty()) {
            EXPECT_FALSE(result.ok) << (classic ? "classic" : "current");
            continue;
        }
        // This ASSERT returns from CheckBoth, so a wrong contact count also skips the classic pass
        // for that case.
        ASSERT_EQ(result.contacts.size(), 1u) << (classic ? "classic" : "current");
        for (const auto& [tag, value] : expected)
            EXPECT_EQ(result.contacts[0].at(tag), value) << tag << (classic ? " classic" : " current");
    }
}

// The current rules map CELL, TYPE=cell and grouped forms to CPS1, the mobile tag, and put an
// untyped or VOICE/PREF-only number in TEL1. Classic leaves both empty. CAR and HOME keep their
// priority under both rules, and a tel: URI loses its scheme.
TEST(CurrentContacts, PhoneNumbers) {
    const CardCase cases[] = {
        {"N:A\r\nTEL;CELL:5\r\n", {{"CPS1", "5"}}, {{"CPS1", ""}}, "CELL is the mobile number"},
        {"N:A\r\nTEL;TYPE=cell:5\r\n", {{"CPS1", "5"}}, {{"CPS1", ""}}, "TYPE=cell"},
        {"N:A\r\nTEL;CELL:5\r\nTEL;CAR:6\r\n", {{"CPS1", "6"}}, {{"CPS1", "6"}}, "CAR keeps priority"},
        {"N:A\r\nTEL:7\r\n", {{"TEL1", "7"}}, {{"TEL1", ""}}, "a number without type is HOME#"},
        {"N:A\r\nTEL;VOICE;PREF:7\r\n", {{"TEL1", "7"}}, {{"TEL1", ""}}, "only VOICE and PREF"},
        {"N:A\r\nTEL:7\r\nTEL;HOME:8\r\n", {{"TEL1", "8"}}, {{"TEL1", "8"}}, "a HOME number wins"},
        {"N:A\r\nTEL;FAX:9\r\n",
         {{"TEL1", ""}, {"FAX2", "9"}},
         {{"TEL1", ""}, {"FAX2", "9"}},
         "a typed number is no plain number"},
        {"N:A\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-555\r\n",
         {{"CPS1", "+1-555"}},
         {{"CPS1", ""}},
         "vCard 4.0 tel: address"},
        {"N:A\r\nitem1.TEL;type=CELL:5\r\n", {{"CPS1", "5"}}, {{"CPS1", ""}}, "grouped"},
    };
    for (const auto& c : cases) CheckBoth(c);
}

// An empty classic map marks cards that classic rejects, because without content in N it finds no
// name. FN is split at its last blank, with the last word as NAME and the rest as NAM2. Classic
// keeps quoted-printable text undecoded once CHARSET comes before ENCODING, cuts a soft line
// break, and splits at an escaped semicolon while keeping the backslash.
TEST(CurrentContacts, Names) {
    const CardCase cases[] = {
        {"FN:John Ronald Tolkien\r\n",
         {{"NAME", "Tolkien"}, {"NAM2", "John Ronald"}},
         {},
         "FN split at its last blank"},
        {"FN:Cher\r\n", {{"NAME", "Cher"}, {"NAM2", ""}}, {}, "one word is the last name"},
        {"N:;;;;\r\nFN:Ann Lee\r\n", {{"NAME", "Lee"}, {"NAM2", "Ann"}}, {{"NAME", ""}, {"NAM2", ""}}, "an empty N"},
        {"N:Doe;Jo\r\nFN:Other Name\r\n",
         {{"NAME", "Doe"}, {"NAM2", "Jo"}},
         {{"NAME", "Doe"}, {"NAM2", "Jo"}},
         "N comes first"},
        {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=91u=C3=B1ez;Jos=C3=A9\r\n",
         {{"NAME",
           "\xD1u\xF1"
           "ez"},
          {"NAM2", "Jos\xE9"}},
         {{"NAME", "=C3=91u=C3=B1ez"}, {"NAM2", "Jos=C3=A9"}},
         "quoted-printable after CHARSET"},
        {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\r\nller;A\r\n",
         {{"NAME", "M\xFCller"}, {"NAM2", "A"}},
         {{"NAME", "M=C3=BC="}},
         "soft line break after CHARSET"},
        {"N:O\\;Brien;Pat\r\n",
         {{"NAME", "O;Brien"}, {"NAM2", "Pat"}},
         {{"NAME", "O\\"}, {"NAM2", "Brien"}},
         "escaped semicolon"},
    };
    for (const auto& c : cases) CheckBoth(c);
}

// The default character set follows VERSION under the current rules: 3.0 and 4.0 are UTF-8, and
// 2.1 without CHARSET is taken as code-page bytes already. A declared CHARSET overrides the
// version's default. The category case shows the order of steps: the recoded value, one byte + 14
// + one byte, fills exactly 16 bytes, while the 18-byte UTF-8 value would have been cut inside a
// character.
TEST(CurrentContacts, CharacterSets) {
    const CardCase cases[] = {
        {"VERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen\r\nORG:Caf\xC3\xA9\r\n",
         {{"NAME", "M\xFCller"}, {"NAM2", "J\xFCrgen"}, {"OFCE", "Caf\xE9"}},
         {{"NAME", "M\xC3\xBCller"}},
         "vCard 3.0 is UTF-8"},
        {"VERSION:4.0\r\nN:\xE5\xB1\xB1\xE7\x94\xB0;Taro\r\n",
         {{"NAME", "shan ti\xE1n"}, {"NAM2", "Taro"}},
         {{"NAME", "\xE5\xB1\xB1\xE7\x94\xB0"}},
         "Japanese lacks a place in the code page: romanised (ICU reads kanji as Chinese)"},
        {"VERSION:2.1\r\nN:M\xFCller\r\n",
         {{"NAME", "M\xFCller"}},
         {{"NAME", "M\xFCller"}},
         "2.1 without CHARSET stays"},
        {"VERSION:2.1\r\nN;CHARSET=UTF-8:M\xC3\xBCller\r\n",
         {{"NAME", "M\xFCller"}},
         {{"NAME", "M\xC3\xBCller"}},
         "2.1 with CHARSET=UTF-8"},
        {"VERSION:3.0\r\nN;CHARSET=ISO-8859-1:M\xFCller\r\n",
         {{"NAME", "M\xFCller"}},
         {{"NAME", "M\xFCller"}},
         "a declared charset wins over the version's"},
        {"VERSION:3.0\r\nN:A\r\nADR;TYPE=work:;;1\\, Rue d'\xC3\x89t\xC3\xA9;Li\xC3\xA8ge;;4000;BE\r\n",
         {{"STR2", "1, Rue d'\xC9t\xE9"}, {"CTY2", "Li\xE8ge"}},
         {{"STR2", "1\\, Rue d'\xC3\x89t\xC3\xA9"}},
         "escaped comma, UTF-8 address"},
        {"VERSION:3.0\r\nN:A\r\nCATEGORIES:\xC3\x9C"
         "bersee-Kunden-\xC3\xA4\xC3\xB6\xC3\xBC,x\r\n",
         {{"CGR1", QdtHex("\xDC"
                          "bersee-Kunden-\xE4")}},
         {},
         "category recoded before its cut to 16 bytes"},
        {"VERSION:3.0\r\nN:A\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + std::string(100000, 'Q') + "\r\nNOTE:n\r\n",
         {{"RMRK", "n"}},
         {{"RMRK", "n"}},
         "a photo is passed over"},
    };
    // Cases with no classic expectation check only the current result. CheckBoth would read their
    // empty classic map as "must fail".
    for (const auto& c : cases) {
        if (c.classic.empty()) {
            // Only the current result is of interest here.
            const auto result = ConvertContacts(Card(c.lines), kCurrent);
            ASSERT_EQ(result.contacts.size(), 1u) << c.why;
            for (const auto& [tag, value] : c.current) EXPECT_EQ(result.contacts[0].at(tag), value) << c.why;
            continue;
        }
        CheckBoth(c);
    }
}

// The first card has FN only, plus a cell and an untyped number. The second card has nothing to
// name it and is skipped. The third card has two characters in N that are transliterated and one
// in NOTE that becomes '?'. The Mended total of 3 adds the three mend counters.
TEST(CurrentContacts, ReportCountsWhatHappened) {
    const auto result =
        ConvertContacts(Card("VERSION:4.0\r\nFN:Ann Lee\r\nTEL;TYPE=cell:1\r\nTEL:2\r\n") +
                            Card("VERSION:4.0\r\nCATEGORIES:nobody\r\n") +
                            Card("VERSION:4.0\r\nN:\xE5\xB1\xB1;\xE7\x94\xB0\r\nNOTE:\xF0\x9F\x98\x80\r\n"),
                        kCurrent);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.report.converted, 2u);
    EXPECT_EQ(result.report.noName, 1u);
    EXPECT_EQ(result.report.namesFromFn, 1u);
    EXPECT_EQ(result.report.cellNumbers, 1u);
    EXPECT_EQ(result.report.untypedNumbers, 1u);
    EXPECT_EQ(result.report.transliterated, 2u);
    EXPECT_EQ(result.report.replaced, 1u);
    EXPECT_EQ(ContactSummary(result.report, "Windows-1252"),
              "2 contacts converted.\n"
              "Skipped 1: 1 without a name.\n"
              "Mended 3: 1 name taken from FN, 1 CELL number as MOBILE#, 1 number without a type as HOME#.\n"
              "2 characters that code page Windows-1252 lacks were transliterated.\n"
              "1 character that code page Windows-1252 lacks became \"?\".");

    // Nothing to convert: the report still says why.
    const auto none = ConvertContacts(Card("VERSION:3.0\r\nCATEGORIES:x\r\n"), kCurrent);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(ContactSummary(none.report, "Windows-1252"), "0 contacts converted.\nSkipped 1: 1 without a name.");
}

// Phones export cards with neither N nor FN; the first of ORG, NICKNAME, EMAIL and TEL names
// them, whole, as the last name.
TEST(CurrentContacts, NamesFromElsewhere) {
    const CardCase cases[] = {
        {"ORG:ACME Ltd;Sales\r\nNICKNAME:Bob\r\nEMAIL:a@b.example\r\n",
         {{"NAME", "ACME Ltd"}, {"NAM2", ""}, {"OFCE", "ACME Ltd Sales"}, {"IDN1", "a@b.example"}},
         {},
         "ORG first, its organisation name only"},
        {"NICKNAME:Bob,Bobby\r\nEMAIL:a@b.example\r\n", {{"NAME", "Bob"}}, {}, "the first of several nicknames"},
        {"TEL:1\r\nEMAIL;TYPE=work:w@x.example\r\nEMAIL;TYPE=pref:p@x.example\r\n",
         {{"NAME", "w@x.example"}, {"IDN1", "p@x.example"}, {"TEL1", "1"}},
         {},
         "the first EMAIL, before TEL, though another is preferred as E-MAIL1"},
        {"TEL;VALUE=uri;TYPE=cell:tel:+1-555\r\n",
         {{"NAME", "+1-555"}, {"CPS1", "+1-555"}},
         {},
         "a tel: address loses its scheme"},
        {"ORG:;Sales\r\nEMAIL:\r\nEMAIL:a@b.example\r\n",
         {{"NAME", "a@b.example"}},
         {},
         "an empty organisation name and an empty EMAIL are passed over"},
        {"NICKNAME:,Bobby\r\nTEL:tel:\r\nEMAIL:e@x.example\r\n",
         {{"NAME", "e@x.example"}},
         {},
         "a nickname before its first comma, or a tel: address, that leaves nothing is passed over"},
        {"N:;;;;\r\nFN: \r\nORG:X\r\n",
         {{"NAME", "X"}, {"NAM2", ""}},
         {{"NAME", ""}, {"OFCE", "X"}},
         "N and FN both empty"},
        {"N:;;;;\r\nNOTE:n\r\n",
         {{"NAME", ""}, {"RMRK", "n"}},
         {{"NAME", ""}, {"RMRK", "n"}},
         "an empty N with nothing to take a name from stays as it was"},
        {"VERSION:3.0\r\nORG:Caf\xC3\xA9 \xC5\x81\xC3\xB3"
         "d\xC5\xBA\r\n",
         {{"NAME",
           "Caf\xE9 L\xF3"
           "dz"}},
         {},
         "a name taken from ORG is recoded and transliterated"},
        {"CATEGORIES:x\r\nNOTE:n\r\nURL:http://x.example\r\n", {}, {}, "nothing to name the card: skipped"},
    };
    for (const auto& c : cases) CheckBoth(c);

    // Seven cards, one per source, in a known order, so the findings follow card order: ORG,
    // EMAIL, EMAIL, TEL, NICKNAME, FN, then the skip. The summary lists sources in its own fixed
    // order, FN first, and groups the two EMAIL names.
    const auto result = ConvertContacts(Card("ORG:ACME Ltd\r\n") + Card("EMAIL:a@b.example\r\n") +
                                            Card("EMAIL:c@d.example\r\n") + Card("TEL;TYPE=work:12\r\n") +
                                            Card("NICKNAME:Bo\r\n") + Card("FN:Ann\r\n") + Card("NOTE:n\r\n"),
                                        kCurrent);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(ContactSummary(result.report, "Windows-1252"),
              "6 contacts converted.\n"
              "Skipped 1: 1 without a name.\n"
              "Mended 6: 1 name taken from FN, 1 name taken from ORG, 1 name taken from NICKNAME, 2 names taken from "
              "EMAIL, 1 name taken from TEL.");
    ASSERT_EQ(result.report.findings.size(), 7u);
    // A mend finding names the card by the derived name. Its field is "name", and its detail gives
    // the source property and the value taken.
    const Finding& org = result.report.findings[0];
    EXPECT_EQ(org.kind, Finding::Kind::Mended);
    EXPECT_EQ(org.object, "ACME Ltd");
    EXPECT_EQ(org.field, "name");
    EXPECT_EQ(org.detail, "taken from ORG: ACME Ltd");
    EXPECT_EQ(result.report.findings[3].detail, "taken from TEL: 12");
    EXPECT_EQ(result.report.findings[5].detail, "taken from FN: Ann");
    EXPECT_EQ(result.report.findings[6].kind, Finding::Kind::Skipped) << "the card with nothing to name it";
}

// Characters the code page lacks: transliterated under the current rules, '?' with
// Transliterate=0, the bytes as read under the classic rules.
TEST(CurrentContacts, Transliteration) {
    const std::string polish = "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Wa=C5=82=C4=99sa;=C5=81ukasz\r\n";
    const struct {
        std::string lines;
        ConvertOptions options;
        std::string last;
        std::string first;
        const char* why;
    } cases[] = {
        {polish, kCurrent, "Walesa", "Lukasz", "Polish letters 1252 lacks"},
        {polish, ConvertOptions::Current("Windows-1252", false), "Wa??sa", "?ukasz", "Transliterate=0"},
        {polish, ConvertOptions::Current("Windows-1250"), "Wa\xB3\xEAsa", "\xA3ukasz", "a code page with them"},
        {polish, ConvertOptions::Classic(), "Wa=C5=82=C4=99sa", "=C5=81ukasz", "classic: bytes as read"},
        {"VERSION:3.0\r\nFN:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\r\n",
         kCurrent, "Ivanov", "Ivan", "Russian FN, then split"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = ConvertContacts(Card(c.lines), c.options);
        ASSERT_EQ(result.contacts.size(), 1u);
        EXPECT_EQ(result.contacts[0].at("NAME"), c.last);
        EXPECT_EQ(result.contacts[0].at("NAM2"), c.first);
    }

    // Each changed value is a finding: the card, the property, what was read and what written.
    const auto result = ConvertContacts(Card(polish + "NOTE;CHARSET=UTF-8:\xF0\x9F\x98\x80\r\n"), kCurrent);
    ASSERT_EQ(result.report.findings.size(), 3u);
    const Finding& last = result.report.findings[0];
    EXPECT_EQ(last.kind, Finding::Kind::Transliterated);
    EXPECT_EQ(last.object, "\xC5\x81ukasz Wa\xC5\x82\xC4\x99sa");
    EXPECT_EQ(last.field, "N");
    EXPECT_EQ(last.detail, "Wa\xC5\x82\xC4\x99sa \xE2\x86\x92 Walesa");
    EXPECT_EQ(result.report.findings[2].kind, Finding::Kind::Replaced);
    EXPECT_EQ(result.report.findings[2].field, "NOTE");
    // The counts are per character: two letters in the last name and one in the first make 3.
    EXPECT_EQ(ContactSummary(result.report, "Windows-1252"),
              "1 contact converted.\n"
              "3 characters that code page Windows-1252 lacks were transliterated.\n"
              "1 character that code page Windows-1252 lacks became \"?\".");
}

// 1,000 contacts with names of Western European languages arrive without a single '?'; the
// same with Japanese names arrives romanised, and the summary says how many characters were.
TEST(CurrentContacts, ThousandContactsRoundTrip) {
    // Each entry is { last name, first name } in UTF-8, and every letter in them exists in
    // Windows-1252.
    const std::string western[][2] = {
        {"M\xC3\xBCller", "J\xC3\xBCrgen"},
        {"Fran\xC3\xA7ois", "L\xC3\xA9on"},
        {"N\xC3\xBA\xC3\xB1"
         "ez",
         "Jos\xC3\xA9"},
        {"Sj\xC3\xB8"
         "berg",
         "\xC3\x85sa"},
        {"Stra\xC3\x9F"
         "er",
         "Zo\xC3\xAB"},
        {"\xC3\x86lfric",
         "\xC5\x92"
         "dipe"},
        {"Gon\xC3\xA7"
         "alves",
         "Jo\xC3\xA3o"},
        {"\xC3\x93 Briain", "Se\xC3\xA1n"},
    };
    // Two names, each made of two three-byte UTF-8 characters per part, so each card's N holds
    // four characters that the code page lacks.
    const std::string japanese[][2] = {{"\xE5\xB1\xB1\xE7\x94\xB0", "\xE5\xA4\xAA\xE9\x83\x8E"},
                                       {"\xE4\xBD\x90\xE8\x97\xA4", "\xE8\x8A\xB1\xE5\xAD\x90"}};
    // Builds 1000 vCard 4.0 cards cycling through the names by i % kinds. Each card gets a
    // distinct cell number "+49 i", so each output contact can be matched to its input index.
    auto file = [](const auto& names, size_t kinds) {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            const auto& name = names[static_cast<size_t>(i) % kinds];
            text += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name[1] + " " + name[0] + "\r\nN:" + name[0] + ";" + name[1] +
                    ";;;\r\nTEL;TYPE=cell:+49 " + std::to_string(i) + "\r\nEND:VCARD\r\n";
        }
        return text;
    };
    // An independent recoder produces the expected code-page bytes. Its Replaced() staying at 0
    // confirms the reference itself needed no '?'.
    TextRecoder reference("Windows-1252");
    const auto w = ConvertContacts(file(western, 8), kCurrent);
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.contacts.size(), 1000u);
    EXPECT_EQ(w.report.replaced, 0u);
    // The whole output buffer is searched, so a '?' in any field of any card fails the test.
    EXPECT_EQ(w.bytes.find('?'), std::string::npos);
    for (size_t i = 0; i < w.contacts.size(); ++i) {
        EXPECT_EQ(w.contacts[i].at("NAME"), reference.ToCodePage(western[i % 8][0], "UTF-8"));
        EXPECT_EQ(w.contacts[i].at("NAM2"), reference.ToCodePage(western[i % 8][1], "UTF-8"));
        EXPECT_EQ(w.contacts[i].at("CPS1"), "+49 " + std::to_string(i));
    }
    EXPECT_EQ(reference.Replaced(), 0u);

    const auto j = ConvertContacts(file(japanese, 2), kCurrent);
    ASSERT_TRUE(j.ok);
    ASSERT_EQ(j.contacts.size(), 1000u);
    EXPECT_EQ(j.contacts[0].at("NAME"), "shan ti\xE1n");
    EXPECT_EQ(j.contacts[1].at("NAM2"), "hua zi");
    EXPECT_EQ(j.bytes.find('?'), std::string::npos);
    EXPECT_EQ(j.report.replaced, 0u);
    // 1000 cards × 4 characters in N gives 4000. The FN repeating the same characters is not
    // counted, because N supplies the name.
    EXPECT_EQ(j.report.transliterated, 4000u);
    EXPECT_NE(ContactSummary(j.report, "Windows-1252")
                  .find("4000 characters that code page Windows-1252 lacks were transliterated."),
              std::string::npos);
}

}  // namespace
}  // namespace download
