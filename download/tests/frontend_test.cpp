/*
 * Drives the download program end to end through dltest::ProgramFolder and checks what each run
 * shows: the message-box transcript lines, the exit code, whether the porter script ran and with
 * which arguments, the QDT text it received, and that the temporary folder is left empty. Most
 * tests are tables walked in one loop, each file written into the folder before its run.
 * Porter.ini is rewritten where settings differ: WriteSettings with no argument writes the classic
 * rules, and an empty file means the current rules, under which a summary box follows each
 * conversion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/trace.hpp"
#include "program_support.hpp"
#include "test_support.hpp"

namespace {

using dltest::MessageLine;
using dltest::ProgramFolder;

// Box text for a file whose kind the program does not take; several cases and tests share it.
const std::string kNotKnown = "The file is not \"QDT\", \"VCF\" or \"VCS\"";
// Reason shown for a calendar that holds VTODO objects and no events; ConvertSettingsAndSummary
// joins it with other lines.
const std::string kOnlyTasks = "The calendar holds only tasks, and the organizer has no tasks.";

// Unchanged hands the file itself to the downloader, Contacts and Schedule hand over a converted
// QDT file of that data type, and Refused means exit code 1 with no downloader run.
enum class Outcome { Unchanged, Contacts, Schedule, Refused };

struct FileCase {
    std::string name;
    std::string content;  // nothing written when empty
    Outcome outcome;
    std::vector<std::string> messages;  // "%s" stands for the file's full path
};

TEST(DownloadProgram, FileKindsConversionsAndMessages) {
    const std::string vcard = "BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD\r\n";
    const std::string vcalendar =
        "begin:vcalendar\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\nDTSTART:19990604\r\nEND:VEVENT\r\nend:vcalendar\r\n";
    const std::string qdt = "<VELTA QDT DATA>\r\nanything\r\n";
    // A .qdt name or a QDT header passes the file on unchanged. In a .txt file the BEGIN line
    // picks the conversion in any letter case, while a .vcf or .vcs name demands its own kind. An
    // unknown kind, a missing file or malformed text is refused, novee.txt without any box, and
    // alarm.vcs converts yet still shows a box.
    const FileCase cases[] = {
        {"notes.txt", qdt, Outcome::Unchanged, {}},
        {"plain.qdt", "not even a QDT file", Outcome::Unchanged, {}},
        {"card.txt", vcard, Outcome::Contacts, {}},
        {"upper.VCF", vcard, Outcome::Contacts, {}},
        {"cal.txt", vcalendar, Outcome::Schedule, {}},
        {"mixed.txt", "Begin:vCard\r\nN:x\r\nEND:VCARD\r\n", Outcome::Contacts, {}},
        // A file of the other kind says what it lacks.
        {"x.vcf",
         vcalendar,
         Outcome::Refused,
         {"Failed in convert of vCard\nx.vcf: nothing to convert: no BEGIN:VCARD found"}},
        {"x.vcs",
         vcard,
         Outcome::Refused,
         {"Failed in convert of vCalendar\nx.vcs: nothing to convert: no BEGIN:VCALENDAR found"}},
        {"x.doc", "hello", Outcome::Refused, {kNotKnown}},
        {"noext", "BEGIN:VJOURNAL\r\n", Outcome::Refused, {kNotKnown}},
        {"novee.txt", "BEGIN:X\r\n", Outcome::Refused, {}},
        {"a.vcf", "", Outcome::Refused, {"%s not found\nNo such file or directory"}},
        {"bad.vcf",
         "BEGIN:VCARD\r\nN;QUOTED-PRINTABLE:=4\r\nEND:VCARD\r\n",
         Outcome::Refused,
         {"Failed in convert of vCard\nbad.vcf: nothing to convert; line 1: with a quoted-printable escape cut short "
          "or "
          "broken"}},
        {"open.vcf",
         "BEGIN:VCARD\r\nN:x\r\nEND:VCARDX\r\n",
         Outcome::Refused,
         {"Failed in convert of vCard\nopen.vcf: nothing to convert; line 1: without a matching END"}},
        {"alarm.vcs",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\nDTSTART:19990604T090000\r\n"
         "AALARM:19990603T080000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         Outcome::Schedule,
         {"Alarm error in vCalender data"}},
    };
    // One folder serves all cases, and the default settings written here are the classic ones, so
    // no summary box follows a conversion.
    ProgramFolder folder;
    folder.WriteSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        // An empty content writes no file, which is how a.vcf gets its not-found message.
        if (!c.content.empty()) platform_test::WriteAll(path, c.content);
        const dltest::ProgramRun run = folder.Run({path});
        std::vector<std::string> expected;
        for (std::string text : c.messages) {
            // Only a leading %s is replaced: for a.vcf the text becomes the full path followed by
            // " not found" and the system's reason.
            if (text.rfind("%s", 0) == 0) text.replace(0, 2, path);
            expected.push_back(MessageLine("Downloader", text));
        }
        EXPECT_EQ(run.messages, expected);
        // Every outcome, refused ones included, must leave the temporary folder empty.
        EXPECT_TRUE(run.leftInTemp.empty());
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_FALSE(run.porterArguments.has_value());
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_TRUE(run.porterArguments.has_value());
        // The porter script writes $# before its arguments, so three lines mean two arguments: "2"
        // is that count, then "--" and the file.
        ASSERT_EQ(run.porterArguments->size(), 3u);
        EXPECT_EQ((*run.porterArguments)[0], "2");
        EXPECT_EQ((*run.porterArguments)[1], "--");
        const std::string& given = (*run.porterArguments)[2];
        // An unchanged file is handed over by its own path and must arrive byte for byte.
        if (c.outcome == Outcome::Unchanged) {
            EXPECT_EQ(given, path);
            EXPECT_EQ(run.received, c.content);
            continue;
        }
        // A converted file's base name starts with TW; with no '/' in it rfind gives npos, npos +
        // 1 wraps to 0, and the whole name is checked.
        EXPECT_EQ(given.substr(given.rfind('/') + 1, 2), "TW");
        const std::string type = c.outcome == Outcome::Contacts ? "CONTACTS" : "SCHEDULE";
        // The converted text must start with the QDT header and the data type, CONTACTS for cards
        // and SCHEDULE for calendars, and carry the source file name as its TITLE.
        EXPECT_EQ(run.received.find("<VELTA QDT DATA>\r\n<DATA TYPE>\r\n" + type + "\r\n"), 0u);
        EXPECT_NE(run.received.find("<TITLE>\r\n" + c.name + "\r\n"), std::string::npos);
    }
}

// Without the porter script, a file that needs converting and one passed on unchanged both end
// with exit code 1 and one box, and the converted copy made for the first must still be gone from
// the temporary folder.
TEST(DownloadProgram, MissingDownloaderStillDeletesTheTemporaryFile) {
    ProgramFolder folder(false);
    folder.WriteSettings();
    platform_test::WriteAll(folder.Path("card.vcf"), "BEGIN:VCARD\r\nN:Doe\r\nEND:VCARD\r\n");
    platform_test::WriteAll(folder.Path("ready.qdt"), "<VELTA QDT DATA>\r\n");
    for (const char* name : {"card.vcf", "ready.qdt"}) {
        const dltest::ProgramRun run = folder.Run({folder.Path(name)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine("Downloader", "Cannot run the downloader")});
        EXPECT_TRUE(run.leftInTemp.empty());
    }
}

TEST(DownloadProgram, CaptionFromTheSettingsAndNoArgument) {
    ProgramFolder folder;
    // These settings replace Porter.ini whole, so Classic=1 is gone, yet x.doc is refused the same
    // way, now under the MBCaption caption.
    folder.WriteSettings("[Window]\r\nMBCaption=Card Loader\r\n");
    platform_test::WriteAll(folder.Path("x.doc"), "hello");
    dltest::ProgramRun run = folder.Run({folder.Path("x.doc")});
    EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine("Card Loader", kNotKnown)});

    // An empty name is a bad command line, said on standard error before any box.
    run = folder.Run({""});
    // Exit code 2 marks a bad command line, apart from the 1 of a refused file.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.messages.empty());
    // rfind at position 0 is a prefix test; the errors stream is printed when it fails.
    EXPECT_EQ(run.errors.rfind("download: the file name is empty\n", 0), 0u) << run.errors;
}

// Porter.ini [Convert]: the code page, transliteration, the classic switch; a summary box after each conversion
// under the current rules, none under the classic ones; .ics files are calendars.
TEST(DownloadProgram, ConvertSettingsAndSummary) {
    // A VERSION:4.0 card with FN and no N: the current rules take the name from FN and report it
    // as mended, and its two characters beyond ASCII are what the code page settings act on.
    const std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xD0\x94\xD0\xB0 Lee\r\nEND:VCARD\r\n";
    // Starts with a CR LF, uses VERSION:2.0 and an .ics name, and gives DTSTART in UTC.
    const std::string calendar =
        "\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:s\r\nDTSTART:20060406T170000Z\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // Two VTODO objects and no VEVENT, so there is nothing to convert.
    const std::string tasks =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:a\r\nEND:VTODO\r\nBEGIN:VTODO\r\n"
        "SUMMARY:b\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    // settings is the whole Porter.ini, content is written under name, messages are whole
    // transcript lines so the information icon is checked too, and field is searched for in the
    // received QDT text.
    const struct {
        std::string settings;
        std::string name;
        std::string content;
        std::vector<std::string> messages;  // transcript lines
        std::string field;                  // a piece the QDT file holds; empty: no downloader
    } cases[] = {
        {"",
         "card.vcf",
         card,
         {MessageLine("Downloader",
                      "card.vcf: 1 contact converted.\nMended 1: 1 name taken from FN.\n"
                      "2 characters that code page Windows-1252 lacks were transliterated.",
                      "information")},
         "\"Lee\",\"Da\""},
        {"[Convert]\r\nTransliterate=0\r\n",
         "card.vcf",
         card,
         {MessageLine("Downloader",
                      "card.vcf: 1 contact converted.\nMended 1: 1 name taken from FN.\n"
                      "2 characters that code page Windows-1252 lack became \"?\".",
                      "information")},
         "\"Lee\",\"??\""},
        {"[Convert]\r\nCodePage=1251\r\n",
         "card.vcf",
         card,
         {MessageLine("Downloader", "card.vcf: 1 contact converted.\nMended 1: 1 name taken from FN.", "information")},
         "\"Lee\",\"\xC4\xE0\""},
        {"[Convert]\r\nClassic=1\r\n",
         "card.vcf",
         card,
         {MessageLine("Downloader", "Failed in convert of vCard\ncard.vcf: nothing to convert")},
         ""},
        {"[Convert]\r\nCodePage=no-such-page\r\n",
         "card.vcf",
         card,
         {MessageLine("Downloader", "Unknown code page \"no-such-page\" (Porter.ini, [Convert] CodePage)")},
         ""},
        {"",
         "cal.ics",
         calendar,
         {MessageLine("Downloader", "cal.ics: 1 event converted.", "information")},
         "\"200604061900  \""},
        {"[Convert]\r\nClassic=1\r\n", "cal.ics", calendar, {MessageLine("Downloader", kNotKnown)}, ""},
        // Tasks only: the reason, under both rules, instead of the bare failure.
        {"",
         "tasks.ics",
         tasks,
         {MessageLine("Downloader", "Failed in convert of vCalendar\n" + kOnlyTasks +
                                        "\n0 events converted.\nSkipped 2: 2 tasks (the organizer has no tasks).")},
         ""},
        {"[Convert]\r\nClassic=1\r\n",
         "tasks.vcs",
         tasks,
         {MessageLine("Downloader", "Failed in convert of vCalendar\n" + kOnlyTasks)},
         ""},
    };
    // Default settings transliterate for code page Windows-1252 and say so; Transliterate=0 writes
    // "?" instead; CodePage=1251 holds both characters, so that line goes; Classic=1 refuses the
    // FN-only card and the .ics file; an unknown code page is refused before any downloader run.
    ProgramFolder folder;
    // TZ is fixed so the UTC start gets a known local time: 17:00Z in summer time at UTC+2 is
    // written as 1900.
    platform_test::ScopedEnv tz("TZ", "Europe/Berlin");
    for (const auto& c : cases) {
        // File names repeat across rows, so the trace names the settings as well.
        SCOPED_TRACE(c.settings + c.name);
        folder.WriteSettings(c.settings);
        platform_test::WriteAll(folder.Path(c.name), c.content);
        const dltest::ProgramRun run = folder.Run({folder.Path(c.name)});
        EXPECT_EQ(run.messages, c.messages);
        EXPECT_TRUE(run.leftInTemp.empty());
        // An empty field marks a refused row with exit code 1 and no downloader run; otherwise the
        // exit code is 0 and the field must appear.
        EXPECT_EQ(run.exitCode, c.field.empty() ? 1 : 0);
        EXPECT_EQ(run.porterArguments.has_value(), !c.field.empty());
        if (!c.field.empty()) {
            EXPECT_NE(run.received.find(c.field), std::string::npos) << run.received;
        }
    }
}

// The trace channel lists each value written in another form: the card, the property, what
// was read and what was written.
TEST(DownloadProgram, TraceListsTransliteratedValues) {
    ProgramFolder folder;
    // Empty settings select the current rules, under which values are transliterated.
    folder.WriteSettings("");
    platform_test::WriteAll(folder.Path("pl.vcf"),
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC5\x81ukasz Wa\xC5\x82\xC4\x99sa\r\n"
                            "NOTE:\xF0\x9F\x98\x80\r\nEND:VCARD\r\n");
    // Trace lines arrive on standard error, which the run keeps in errors.
    platform_test::ScopedEnv trace(platform::kTraceVariable, "1");
    // --ui=batch and -o make the program write the QDT file to the given path, which is read back
    // below.
    const dltest::ProgramRun run = folder.Run({"--ui=batch", "-o", folder.Path("pl.qdt"), folder.Path("pl.vcf")});
    EXPECT_EQ(run.exitCode, 0);
    // The FN line must end in the ASCII form Lukasz Walesa and the NOTE line in "?", each with a
    // line feed.
    for (const std::string line :
         {"\xC5\x81ukasz Wa\xC5\x82\xC4\x99sa, FN: \xC5\x81ukasz Wa\xC5\x82\xC4\x99sa \xE2\x86\x92 "
          "Lukasz Walesa\n",
          "\xC5\x81ukasz Wa\xC5\x82\xC4\x99sa, NOTE: \xF0\x9F\x98\x80 \xE2\x86\x92 ?\n"}) {
        EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
    }
    // The QDT record holds the transliterated name with the surname first.
    EXPECT_NE(platform_test::ReadAll(folder.Path("pl.qdt")).find("\"Walesa\",\"Lukasz\""), std::string::npos);
}

// An address-space limit makes the allocations fail for real; the sanitizers need far more
// address space than any limit would leave, so they do without this test.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(DownloadProgram, OutOfMemoryIsReportedAndTheTemporaryFileDeleted) {
    ProgramFolder folder;
    folder.WriteSettings();
    std::string card = "BEGIN:VCARD\r\nN:Big\r\nNOTE:";
    // 40u << 20 is 41,943,040 bytes of x in one NOTE value.
    card.append(40u << 20, 'x');
    card += "\r\nEND:VCARD\r\n";
    platform_test::WriteAll(folder.Path("big.vcf"), card);
    // The test's own copy is released once the file is written; only the file is read from here
    // on.
    card.clear();
    card.shrink_to_fit();
    // 100 * 1024 KiB caps the program at 100 MiB of address space, which converting the 40 MiB
    // value must exceed for an allocation to fail.
    const dltest::ProgramRun run = folder.Run({folder.Path("big.vcf")}, 100 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    // The failure becomes one box and exit code 1, the downloader never runs, and the temporary
    // file is still deleted.
    EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine("Downloader", "Out of memory")});
    EXPECT_TRUE(run.leftInTemp.empty());
    EXPECT_FALSE(run.porterArguments.has_value());
}
#endif

}  // namespace
