// The dry run through the real program: what it lists per object and where, its JSON, its
// exit statuses, and that it keeps no file and starts no downloader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_support.hpp"
#include "simkit/json.hpp"

namespace {

using dltest::ProgramFolder;

// True when part occurs anywhere in text; an empty part always matches.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Files in the program's folder other than those the test put there.
std::vector<std::string> LeftInFolder(const ProgramFolder& folder, const std::vector<std::string>& own) {
    // Names of files left over; an empty result means the run kept no file beside the program.
    std::vector<std::string> left;
    // The folder is the parent of a path built for a name that need not exist.
    const std::filesystem::path here = std::filesystem::path(folder.Path("x")).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(here)) {
        const std::string name = entry.path().filename().string();
        // Shared libraries and the files named download, porter and Porter.ini are not counted as
        // left.
        if (entry.path().extension() == ".so" || name == "download" || name == "porter" || name == "Porter.ini")
            continue;
        if (std::find(own.begin(), own.end(), name) == own.end()) left.push_back(name);
    }
    return left;
}

const std::string kPlainCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John\r\nTEL;TYPE=HOME:1\r\nEND:VCARD\r\n";

std::string Calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n";
}

std::string Event(const std::string& lines) {
    return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n";
}

// One change of each kind the conversion makes, alone in a file after a clean object, so the
// line also shows that the count of lines goes on from object to object.
TEST(DownloadCheck, ListsEachChangeWithItsLineAndObject) {
    ProgramFolder folder;
    folder.WriteSettings("[Convert]\r\nCodePage=Windows-1252\r\n");
    // One physical line holding 60 escaped line breaks. That is past the 50 lines a contact may
    // have, while the file's own line count moves by one.
    const std::string manyLines = [] {
        std::string note = "NOTE:";
        for (int i = 0; i < 60; ++i) note += "line\\n";
        return note + "\r\n";
    }();
    // 2000 bytes, past the 1536 a contact or event text may hold.
    const std::string longText(2000, 'x');
    const struct {
        const char* why;
        const char* file;
        std::string text;
        size_t line;
        const char* object;
        const char* kind;
        const char* field;
        const char* detail;
    } cases[] = {
        {"a card without N takes FN", "c.vcf", kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nEND:VCARD\r\n",
         6, "Ann Lee", "mended", "name", "taken from FN"},
        {"a CELL number becomes MOBILE#", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nTEL;TYPE=CELL:2\r\nEND:VCARD\r\n", 6, "Rick Roe",
         "mended", "MOBILE#", "CELL"},
        {"a number without a type becomes HOME#", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nTEL:2\r\nEND:VCARD\r\n", 6, "Rick Roe", "mended",
         "HOME#", "without a type"},
        {"a card without any name is skipped", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nURL:http://x.example\r\nEND:VCARD\r\n", 6, "VCARD", "skipped", "",
         "no name"},
        {"a card named only by its ORG", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nORG:Acme\r\nEND:VCARD\r\n", 6, "Acme", "mended", "name",
         "taken from ORG: Acme"},
        {"a fourth e-mail address", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nEMAIL:a@x\r\nEMAIL:b@x\r\nEMAIL:c@x\r\n"
                      "EMAIL:d@x\r\nEND:VCARD\r\n",
         6, "Rick Roe", "skipped", "EMAIL", "1 more is left out"},
        {"an address of too few parts", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nADR;TYPE=HOME:;;Main St\r\nEND:VCARD\r\n", 6,
         "Rick Roe", "skipped", "ADDRESS(H)", "3 parts instead of 7"},
        {"more than 50 lines in a contact", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\n" + manyLines + "END:VCARD\r\n", 6, "Rick Roe",
         "shortened", "NOTES", "at most 50 lines"},
        {"more than 1,536 bytes in a contact", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nNOTE:" + longText + "\r\nEND:VCARD\r\n", 6,
         "Rick Roe", "shortened", "NOTES", "1536 bytes"},
        {"a category longer than 16 bytes", "c.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nCATEGORIES:A very long category\r\nEND:VCARD\r\n", 1, "Rick Roe",
         "shortened", "CATEGORY", "16 bytes"},
        {"a second category gives way to the file's", "c.vcf",
         kPlainCard + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nCATEGORIES:Work\r\nEND:VCARD\r\n", 6, "Rick Roe",
         "mended", "CATEGORY", "\"MISC.\" in place of \"Work\""},
        {"a card folded over two lines counts both", "c.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;\r\n John\r\nEND:VCARD\r\n\r\n\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
         "FN:Ann Lee\r\nEND:VCARD\r\n",
         8, "Ann Lee", "mended", "name", "FN"},
        {"an event without text", "e.ics",
         Calendar(Event("SUMMARY:ok\r\nDTSTART:20240101T100000\r\n") + Event("DTSTART:20240101T100000\r\n")), 7,
         "VEVENT", "skipped", "", "no text"},
        {"an event without a start", "e.ics", Calendar(Event("SUMMARY:Lunch\r\n")), 3, "Lunch", "skipped", "",
         "no DTSTART"},
        {"an event in a year the organizer lacks", "e.ics",
         Calendar(Event("SUMMARY:Old\r\nDTSTART:18000101T100000\r\n")), 3, "Old", "skipped", "", "1901 to 2099"},
        {"a task", "e.ics", Calendar("BEGIN:VTODO\r\nSUMMARY:Shop\r\nEND:VTODO\r\n"), 3, "Shop", "skipped", "",
         "no tasks"},
        {"an alarm on another day", "e.ics",
         Calendar(Event("SUMMARY:Trip\r\nDTSTART:20240102T100000\r\nBEGIN:VALARM\r\nTRIGGER:-P2D\r\nEND:VALARM\r\n")),
         3, "Trip", "skipped", "ALARM TIME", "first day"},
        {"a zone nobody knows", "e.ics",
         Calendar(Event("SUMMARY:Call\r\nDTSTART;TZID=Nowhere/Atlantis:20240102T100000\r\n")), 3, "Call", "mended",
         "DTSTART", "Nowhere/Atlantis"},
        {"an event text over 1,536 bytes", "e.ics",
         Calendar(Event("SUMMARY:Long\r\nDESCRIPTION:" + longText + "\r\nDTSTART:20240102T100000\r\n")), 3, "Long",
         "shortened", "DESCRIPTION", "1536 bytes"},
        {"an event of more than 31 days", "e.ics",
         Calendar(Event("SUMMARY:Fair\r\nDTSTART:20240101T100000\r\nDTEND:20240301T100000\r\n")), 3, "Fair",
         "shortened", "END TIME", "first 31"},
        {"an event after a folded description", "e.vcs",
         "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEVENT\nSUMMARY:a\nDESCRIPTION:one\n two\n three\n"
         "DTSTART:20240101T100000\nEND:VEVENT\nBEGIN:VEVENT\nSUMMARY:b\nEND:VEVENT\nEND:VCALENDAR\n",
         10, "b", "skipped", "", "no DTSTART"},
    };
    // One folder serves every case; each case overwrites the file of its name, so c.vcf and e.ics
    // are rewritten many times.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        platform_test::WriteAll(folder.Path(c.file), c.text);
        const dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", "--json", folder.Path(c.file)});
        // Each file holds at least one change, so a dry run gives 1 rather than 0.
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        // No arguments for the downloader: a dry run never starts it.
        EXPECT_FALSE(run.porterArguments.has_value());
        EXPECT_TRUE(run.leftInTemp.empty());
        const simkit::Json report = simkit::Json::Parse(run.output);
        const simkit::Json* found = nullptr;
        // Objects are matched by kind and field only. When several match the last is kept, so each
        // case's finding must be the last of its kind and field.
        for (const simkit::Json& object : report["objects"].Items()) {
            if (object["kind"].AsString() == c.kind && object["field"].AsString() == c.field) found = &object;
        }
        ASSERT_NE(found, nullptr) << run.output;
        EXPECT_EQ(static_cast<size_t>((*found)["line"].AsInt()), c.line) << run.output;
        EXPECT_EQ((*found)["object"].AsString(), c.object);
        // The detail need only contain the expected words.
        EXPECT_TRUE(Contains((*found)["detail"].AsString(), c.detail)) << (*found)["detail"].AsString();
        // The totals hold a count under each kind the objects name.
        EXPECT_GE(report["totals"][c.kind].AsInt(), 1);
    }
    // Only the three files the cases wrote may remain.
    EXPECT_TRUE(LeftInFolder(folder, {"c.vcf", "e.ics", "e.vcs"}).empty());
}

// A file that converts as it is: 0, and the report says so with the memory the load needs.
TEST(DownloadCheck, CleanFileGivesZeroAndTheMemory) {
    ProgramFolder folder;
    folder.WriteSettings("[Convert]\r\nCodePage=Windows-1252\r\n");
    platform_test::WriteAll(folder.Path("clean.vcf"), kPlainCard);
    // The text form, without --json.
    dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", folder.Path("clean.vcf")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The whole text is compared, so any change of wording, order or line breaks fails.
    EXPECT_EQ(run.output,
              "clean.vcf:\nEverything is loaded as it is.\nTotals: contacts converted 1.\n"
              "Organizer Memory Required (KB): < 1\n");
    // No summary box: the report is the result.
    EXPECT_TRUE(run.messages.empty());
    EXPECT_FALSE(run.porterArguments.has_value());
    EXPECT_TRUE(run.leftInTemp.empty());

    // The same file again as JSON. There are no objects, and memory gives the text's "< 1" under
    // kilobytes with a positive byte count.
    run = folder.Run({"--ui=batch", "--check", "--json", folder.Path("clean.vcf")});
    EXPECT_EQ(run.exitCode, 0);
    const simkit::Json report = simkit::Json::Parse(run.output);
    EXPECT_EQ(report["file"].AsString(), "clean.vcf");
    EXPECT_EQ(report["objects"].size(), 0u);
    EXPECT_EQ(report["totals"]["contacts converted"].AsInt(), 1);
    EXPECT_EQ(report["memory"]["kilobytes"].AsString(), "< 1");
    EXPECT_GT(report["memory"]["bytes"].AsInt(), 0);
    EXPECT_TRUE(LeftInFolder(folder, {"clean.vcf"}).empty());
}

// A file of which nothing converts: the report still says why, with no memory, and the
// failure's message goes to standard error as in any run.
TEST(DownloadCheck, NothingConverts) {
    ProgramFolder folder;
    folder.WriteSettings("[Convert]\r\nCodePage=Windows-1252\r\n");
    // A task alone: its only object is skipped, so nothing converts.
    platform_test::WriteAll(folder.Path("tasks.ics"), Calendar("BEGIN:VTODO\r\nSUMMARY:Shop\r\nEND:VTODO\r\n"));
    dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", folder.Path("tasks.ics")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "tasks.ics:\nline 3 \"Shop\": skipped: a task: the organizer has no tasks\n"
              "Totals: events converted 0, skipped 1.\nNothing would be loaded.\n");
    // The failure message reaches standard error even in a dry run.
    EXPECT_TRUE(Contains(run.errors, "Failed in convert of vCalendar")) << run.errors;
    EXPECT_TRUE(run.leftInTemp.empty());
    run = folder.Run({"--ui=batch", "--check", "--json", folder.Path("tasks.ics")});
    // With nothing to load, memory is null in the JSON form.
    EXPECT_TRUE(simkit::Json::Parse(run.output)["memory"].IsNull());
}

// The text form: one line per change, with its line and object, then totals and memory.
TEST(DownloadCheck, TextListsEveryChange) {
    ProgramFolder folder;
    folder.WriteSettings("[Convert]\r\nCodePage=Windows-1252\r\n");
    platform_test::WriteAll(folder.Path("two.vcf"),
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL;TYPE=CELL:2\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n");
    const dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", folder.Path("two.vcf")});
    EXPECT_EQ(run.exitCode, 1);
    // Both changes of the first card carry its BEGIN line, 1. Mended counts the two mended
    // findings, while converted counts the one card kept.
    EXPECT_EQ(run.output,
              "two.vcf:\n"
              "line 1 \"Ann Lee\": mended name: taken from FN: Ann Lee\n"
              "line 1 \"Ann Lee\": mended MOBILE#: the CELL number is taken as MOBILE#\n"
              "line 6 \"VCARD\": skipped: no name: no N, FN, ORG, NICKNAME, EMAIL or TEL\n"
              "Totals: contacts converted 1, mended 2, skipped 1.\n"
              "Organizer Memory Required (KB): < 1\n");
}

// Characters the code page lacks make the file change even without a finding of its own.
TEST(DownloadCheck, QuestionMarksCountAsAChange) {
    ProgramFolder folder;
    folder.WriteSettings("[Convert]\r\nCodePage=Windows-1252\r\n");
    // Two four-byte UTF-8 sequences in N, each a character Windows-1252 lacks, give the count of
    // 2.
    platform_test::WriteAll(
        folder.Path("jp.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ken \xF0\x9F\x98\x80\xF0\x9F\x98\x80;Ito\r\nEND:VCARD\r\n");
    const dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", "--json", folder.Path("jp.vcf")});
    EXPECT_EQ(run.exitCode, 1);
    // The test kit's JSON reader holds bytes, so characters past U+00FF are looked for as text.
    EXPECT_NE(run.output.find("\"characters as ?\": 2"), std::string::npos) << run.output;
}

// Names read as UTF-8 reach the JSON as the same characters, not re-encoded byte by byte.
TEST(DownloadCheck, JsonKeepsNamesAsRead) {
    // No settings are written here, unlike the other tests.
    ProgramFolder folder;
    const std::string ivan = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
    platform_test::WriteAll(folder.Path("ru.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + ivan + "\r\nEND:VCARD\r\n");
    const dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", "--json", folder.Path("ru.vcf")});
    EXPECT_EQ(run.exitCode, 1);
    // The test kit's JSON reader holds bytes, so characters past U+00FF are looked for as text.
    EXPECT_NE(run.output.find("\"object\": \"" + ivan + "\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\xC3\x90"), std::string::npos) << "no byte taken as a Latin-1 letter";
}

// A QDT file is checked as the downloader would load it.
TEST(DownloadCheck, QdtFileIsCheckedAsTheDownloaderWould) {
    ProgramFolder folder;
    const std::string head =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n<TITLE>\r\nList\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"A\",\" \"\r\n"
        "\"I\",\"ATTR\",\"NAME\",\"OFCE\",\"QMEM\"\r\n\"T\",\"ATTRIBUTE\",\"LAST NAME\",\"COMPANY\",\"QMemo\"\r\n";
    // The same record loads as it is with an empty COMPANY; with Acme it gives one finding.
    platform_test::WriteAll(folder.Path("plain.qdt"), head + "\"D\",\" \",\"Doe\",\"\",\r\n</DATA>\r\n");
    platform_test::WriteAll(folder.Path("company.qdt"), head + "\"D\",\" \",\"Doe\",\"Acme\",\r\n</DATA>\r\n");
    dltest::ProgramRun run = folder.Run({"--ui=batch", "--check", folder.Path("plain.qdt")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Totals: records 1, loaded 1.")) << run.output;
    run = folder.Run({"--ui=batch", "--check", "--json", folder.Path("company.qdt")});
    EXPECT_EQ(run.exitCode, 1);
    const simkit::Json report = simkit::Json::Parse(run.output);
    ASSERT_EQ(report["objects"].size(), 1u);
    EXPECT_EQ(report["objects"][0]["line"].AsInt(), 16);
    EXPECT_EQ(report["objects"][0]["field"].AsString(), "COMPANY");
    EXPECT_FALSE(run.porterArguments.has_value());

    // A damaged one says why, as the downloader would.
    platform_test::WriteAll(folder.Path("cut.qdt"), head);
    run = folder.Run({"--ui=batch", "--check", folder.Path("cut.qdt")});
    EXPECT_EQ(run.exitCode, 1);
    // A damaged file writes no report; its reasons go to standard error.
    EXPECT_TRUE(run.output.empty()) << run.output;
    EXPECT_TRUE(Contains(run.errors, "is not a QDT file the downloader can read")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "the file ends inside the data section")) << run.errors;
}

// A dry run goes with no option that keeps a file or starts the downloader; --json only
// with it. The file is never looked at.
TEST(DownloadCheck, UsageErrors) {
    ProgramFolder folder;
    // The card is never written, so each case must fail on its arguments before any file is read.
    const std::string card = folder.Path("card.vcf");
    const struct {
        const char* why;
        std::vector<std::string> args;
        const char* inErrors;
    } cases[] = {
        {"--json alone", {"--json", card}, "--json goes only with --check"},
        {"--json with -o", {"--json", "-o", folder.Path("x.qdt"), card}, "--json goes only with --check"},
        {"--check with -o", {"--check", "-o", folder.Path("x.qdt"), card}, "--check keeps no file"},
        {"--check with --load", {"--check", "--load", card}, "--check keeps no file"},
        {"--check with --port", {"--check", "--port", "COM1", card}, "--check keeps no file"},
        {"--check without a file", {"--check"}, "no file given"},
        {"--record without --load", {"--record", folder.Path("s.txt"), card}, "--record goes only with --load"},
        {"--record with -o",
         {"--record", folder.Path("s.txt"), "-o", folder.Path("x.qdt"), card},
         "--record goes only with --load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const dltest::ProgramRun run = folder.Run(c.args);
        // Status 2 marks a usage error, apart from the 1 of a run that finds changes.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.empty());
        EXPECT_TRUE(Contains(run.errors, c.inErrors)) << run.errors;
        // No case may create the -o target.
        EXPECT_FALSE(std::filesystem::exists(folder.Path("x.qdt")));
    }
}

}  // namespace
