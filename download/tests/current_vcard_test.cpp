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

const ConvertOptions kCurrent = ConvertOptions::Current("Windows-1252");

std::string Card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

struct CardCase {
    std::string lines;
    std::map<std::string, std::string> current;  // fields by item tag
    std::map<std::string, std::string> classic;  // the same card under Classic=1
    const char* why;
};

void CheckBoth(const CardCase& c) {
    SCOPED_TRACE(std::string(c.why) + "\n" + c.lines);
    for (const bool classic : {false, true}) {
        const auto result = ConvertContacts(Card(c.lines), classic ? ConvertOptions::Classic() : kCurrent);
        const auto& expected = classic ? c.classic : c.current;
        if (expected.empty()) {
            EXPECT_FALSE(result.ok) << (classic ? "classic" : "current");
            continue;
        }
        ASSERT_EQ(result.contacts.size(), 1u) << (classic ? "classic" : "current");
        for (const auto& [tag, value] : expected)
            EXPECT_EQ(result.contacts[0].at(tag), value) << tag << (classic ? " classic" : " current");
    }
}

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

TEST(CurrentContacts, CharacterSets) {
    const CardCase cases[] = {
        {"VERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen\r\nORG:Caf\xC3\xA9\r\n",
         {{"NAME", "M\xFCller"}, {"NAM2", "J\xFCrgen"}, {"OFCE", "Caf\xE9"}},
         {{"NAME", "M\xC3\xBCller"}},
         "vCard 3.0 is UTF-8"},
        {"VERSION:4.0\r\nN:\xE5\xB1\xB1\xE7\x94\xB0;Taro\r\n",
         {{"NAME", "??"}, {"NAM2", "Taro"}},
         {{"NAME", "\xE5\xB1\xB1\xE7\x94\xB0"}},
         "Japanese lacks a place in the code page"},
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

TEST(CurrentContacts, ReportCountsWhatHappened) {
    const auto result = ConvertContacts(Card("VERSION:4.0\r\nFN:Ann Lee\r\nTEL;TYPE=cell:1\r\nTEL:2\r\n") +
                                            Card("VERSION:4.0\r\nORG:nobody\r\n") +
                                            Card("VERSION:4.0\r\nN:\xE5\xB1\xB1;\xE7\x94\xB0\r\n"),
                                        kCurrent);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.report.converted, 2u);
    EXPECT_EQ(result.report.noName, 1u);
    EXPECT_EQ(result.report.namesFromFn, 1u);
    EXPECT_EQ(result.report.cellNumbers, 1u);
    EXPECT_EQ(result.report.untypedNumbers, 1u);
    EXPECT_EQ(result.report.replaced, 2u);
    EXPECT_EQ(ContactSummary(result.report, "Windows-1252"),
              "2 contacts converted.\n"
              "Skipped 1: 1 without a name.\n"
              "Mended 3: 1 name taken from FN, 1 CELL number as MOBILE#, 1 number without a type as HOME#.\n"
              "2 characters that code page Windows-1252 lack became \"?\".");

    // Nothing to convert: the report still says why.
    const auto none = ConvertContacts(Card("VERSION:3.0\r\nORG:x\r\n"), kCurrent);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(ContactSummary(none.report, "Windows-1252"), "0 contacts converted.\nSkipped 1: 1 without a name.");
}

// 1,000 contacts with names of Western European languages arrive without a single '?'; the
// same with Japanese names gives '?' for those names, and the summary says how many.
TEST(CurrentContacts, ThousandContactsRoundTrip) {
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
    const std::string japanese[][2] = {{"\xE5\xB1\xB1\xE7\x94\xB0", "\xE5\xA4\xAA\xE9\x83\x8E"},
                                       {"\xE4\xBD\x90\xE8\x97\xA4", "\xE8\x8A\xB1\xE5\xAD\x90"}};
    auto file = [](const auto& names, size_t kinds) {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            const auto& name = names[static_cast<size_t>(i) % kinds];
            text += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name[1] + " " + name[0] + "\r\nN:" + name[0] + ";" + name[1] +
                    ";;;\r\nTEL;TYPE=cell:+49 " + std::to_string(i) + "\r\nEND:VCARD\r\n";
        }
        return text;
    };
    TextRecoder reference("Windows-1252");
    const auto w = ConvertContacts(file(western, 8), kCurrent);
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.contacts.size(), 1000u);
    EXPECT_EQ(w.report.replaced, 0u);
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
    EXPECT_EQ(j.contacts[0].at("NAME"), "??");
    EXPECT_EQ(j.contacts[1].at("NAM2"), "??");
    EXPECT_EQ(j.report.replaced, 4000u);
    EXPECT_NE(
        ContactSummary(j.report, "Windows-1252").find("4000 characters that code page Windows-1252 lack became \"?\"."),
        std::string::npos);
}

}  // namespace
}  // namespace download
