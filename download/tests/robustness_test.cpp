// Damaged input never crashes the reader or the converters and never reads past the end of
// the text (the sanitizer build checks the latter): the reader converts it, skips it or raises
// MalformedText, and the converters, which the program runs, never throw at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "conversion_support.hpp"
#include "event_time.hpp"
#include "recoder.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"
#include "vcc.hpp"

namespace download {
namespace {

const char* const kSeeds[] = {
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:M=FCller;J=\r\n=F6rg\r\n"
    "TEL;WORK;VOICE:1\r\nEMAIL;PREF:a@b\r\nADR;HOME:;;s;c;r;z;k\r\nNOTE:a\\nb\r\n"
    "CATEGORIES:Work\r\n item2.X-Y:z\r\nBEGIN:VCARD\r\nN:in;ner\r\nEND:VCARD\r\nEND:VCARD\r\n",
    "BEGIN:VCALENDAR\r\nCATEGORIES:Home\r\nBEGIN:VTIMEZONE\r\nTZID:x\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nDTSTART:19990604T220000\r\nDTEND:19990606T013000\r\nSUMMARY:s\r\n"
    "AALARM:19990604T210000\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:J\xC3\xB6rg M\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=\r\n=BC;x\r\n"
    "item1.TEL;TYPE=\"work,cell\";PREF=1:tel:+1\r\nADR:;;a\\;b;c\\,d;;;;\r\nPHOTO;ENCODING=b:QUJD\r\n"
    "END:VCARD\r\n",
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART;TZID=\"a:b\":20060406T090000\r\n"
    "DTEND;VALUE=DATE:20060408\r\nDURATION:PT1H\r\nSUMMARY:s\r\nRRULE:FREQ=DAILY\r\nBEGIN:VALARM\r\n"
    "TRIGGER;RELATED=END:-P1DT2H\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
};

const char* const kInserts[] = {"=",
                                "==",
                                "\r\n",
                                "\n ",
                                ":",
                                ";",
                                "\\",
                                "BEGIN:VCARD\r\n",
                                "END:VCARD\r\n",
                                "END:VEVENTS\r\n",
                                "BEGIN:VEVENT\r\n",
                                "T",
                                "=4",
                                ",",
                                "\"",
                                "\x1F",
                                "BEGIN:VALARM\r\n",
                                "END:VALARM\r\n",
                                "Z",
                                "\xC3",
                                "-P",
                                "TZID=x;"};

// Everything the converters do with one text, in memory, under the classic or current rules.
void ConvertAll(const std::string& text, ReadMode mode) {
    TextRecoder recoder("Windows-1252");
    ConversionReport report;
    EventClock clock;
    const ContactRules contactRules{recoder, report, "UTF-8"};
    const EventRules eventRules{clock, recoder, report, true};
    const bool classic = mode == ReadMode::Classic;
    size_t pos = 0;
    for (int objects = 0; objects < 50; ++objects) {
        size_t next = pos;
        std::string object = SelectvCCString(text, pos, next, mode);
        if (object.empty()) return;
        vCC parsed(0, mode);
        parsed.SetText(std::move(object));
        parsed.Parse();
        vCTel contact = classic ? vCTel() : vCTel(contactRules);
        if (contact.SetData(parsed)) contact.DataLine();
        for (vCC* d : parsed.GetDescendants(1)) {
            vCTel nested = classic ? vCTel() : vCTel(contactRules);
            if (nested.SetData(*d)) nested.DataLine();
            vCSch event = classic ? vCSch() : vCSch(eventRules);
            if (event.SetData(*d)) event.DataLines();
        }
        if (next == kNoPosition || next <= pos) return;
        pos = next;
    }
}

// One to four random edits: an insert of a piece of syntax, a cut, or a byte overwritten.
std::string Damaged(const char* seed, std::mt19937& random) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = random() % (text.size() + 1);
        switch (random() % 3) {
            case 0:
                text.insert(at, kInserts[random() % std::size(kInserts)]);
                break;
            case 1:
                text.erase(at, random() % 8);
                break;
            default:
                if (at < text.size()) text[at] = static_cast<char>(random() % 256);
        }
    }
    return text;
}

TEST(Robustness, DamagedTextConvertsIsSkippedOrRaisesMalformedText) {
    std::mt19937 random(12345);
    int raised = 0;
    for (const char* seed : kSeeds) {
        for (int trial = 0; trial < 1500; ++trial) {
            const std::string text = Damaged(seed, random);
            for (const ReadMode mode : {ReadMode::Classic, ReadMode::Current}) {
                try {
                    ConvertAll(text, mode);
                } catch (const MalformedText&) {
                    ++raised;
                }
            }
        }
    }
    EXPECT_GT(raised, 0);
}

// The whole conversions never throw: every broken object is counted with the line of the file
// where it begins (the text's pieces pasted end to end, as users paste exports).
TEST(Robustness, ConvertersNeverThrowAndNameEveryBrokenObject) {
    std::mt19937 random(54321);
    platform::PrivateTempFolder folder;
    const std::string input = folder.FilePath("input");
    const std::string output = folder.FilePath("out.qdt");
    size_t broken = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::string text;
        for (int piece = 0; piece < 3; ++piece) text += Damaged(kSeeds[random() % std::size(kSeeds)], random);
        platform_test::WriteAll(input, text);
        // Lines of the file: a CR LF, a CR or a LF ends one.
        size_t lines = 1;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
        }
        for (const ConvertOptions& options : {ConvertOptions::Classic(), ConvertOptions::Current("Windows-1252")}) {
            ConversionReport contacts;
            ConversionReport events;
            EXPECT_NO_THROW(vCard2QDT(input, output, "t", options, &contacts)) << text;
            EXPECT_NO_THROW(vCalendar2QDT(input, output, "t", {}, options, &events)) << text;
            for (const ConversionReport* report : {&contacts, &events}) {
                for (const auto& group : report->unfinished) {
                    for (size_t line : group.lines) {
                        EXPECT_GE(line, 1u) << text;
                        EXPECT_LE(line, lines) << text;
                        ++broken;
                    }
                }
            }
        }
    }
    EXPECT_GT(broken, 0u);
}

}  // namespace
}  // namespace download
