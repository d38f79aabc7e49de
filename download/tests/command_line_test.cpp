// The program's command line, exit statuses, reasons in its messages, the output file and
// standard input, and what a signal leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform_test/fifo.hpp"
#include "program_support.hpp"
#include "test_support.hpp"

namespace {

using dltest::MessageLine;
using dltest::ProgramFolder;

// The smallest vCard the converter takes, with CR LF line ends.
const std::string kCard = "BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD\r\n";
// The smallest vCalendar with one event, with CR LF line ends.
const std::string kCalendar =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\nDTSTART:19990604\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// An empty part is found at position 0, so cases that expect nothing particular on a stream pass
// "".
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A path below the program's folder, through a folder that may be missing.
std::string Below(const ProgramFolder& folder, const std::string& relative) {
    // Path("anchor") is a file path inside the folder; cutting the six characters of "anchor"
    // leaves the folder path with its trailing separator.
    const std::string anchor = folder.Path("anchor");
    return anchor.substr(0, anchor.size() - 6) + relative;
}

// Mistakes on the command line end with 2 and the usage on standard error, before any file
// is looked at or the downloader started.
TEST(DownloadCommandLine, StatusesAndTexts) {
    // The card exists, so every status in this test comes from the command line and not from the
    // file.
    ProgramFolder folder;
    const std::string card = folder.Path("card.vcf");
    platform_test::WriteAll(card, kCard);
    // The "to before the default start" case passes --to alone, so --to is checked against a
    // default --from even when none is given.
    const struct {
        const char* why;
        std::vector<std::string> args;
        int status;
        const char* inOutput;
        const char* inErrors;
    } cases[] = {
        {"help on standard output", {"--help"}, 0, "Exit status (the Linux convention):", ""},
        {"help names bad usage", {"-h"}, 0, "2  bad command line", ""},
        {"version from the build", {"--version"}, 0, "download " SUITE_VERSION "\n", ""},
        {"no file", {}, 2, "", "no file given"},
        {"only options", {"--load"}, 2, "", "Usage: download"},
        {"unknown option", {"--bogus", card}, 2, "", "unknown option --bogus"},
        {"unknown user interface", {"--ui=window", card}, 2, "", "unknown user interface window"},
        {"second file", {card, card}, 2, "", "one file per run"},
        {"bad port", {"--port", "COM0", card}, 2, "", "--port takes COM1..COM9"},
        {"port without value", {card, "--port"}, 2, "", "--port needs a value"},
        {"output without value", {card, "-o"}, 2, "", "-o needs a value"},
        {"output with an empty name", {"-o", "", card}, 2, "", "-o needs a value"},
        {"output with load", {"-o", folder.Path("x.qdt"), "--load", card}, 2, "", "-o converts only"},
        {"help names the window", {"--help"}, 0, "--from DATE, --to DATE", ""},
        {"from without value", {card, "--from"}, 2, "", "--from needs a value"},
        {"from not a date", {"--from", "17.12.2026", card}, 2, "", "--from takes a date as YYYY-MM-DD"},
        {"to with a day the month lacks", {"--to", "2026-02-29", card}, 2, "", "not \"2026-02-29\""},
        {"to with month 13", {"--to", "2026-13-01", card}, 2, "", "--to takes a date"},
        {"date with a time", {"--from", "2026-12-17T09", card}, 2, "", "--from takes a date"},
        {"from after to",
         {"--from", "2027-01-02", "--to", "2027-01-01", card},
         2,
         "",
         "--to 2027-01-01 is before --from 2027-01-02"},
        {"to before the default start", {"--to", "2000-01-01", card}, 2, "", "--to 2000-01-01 is before --from"},
    };
    // An empty inOutput or inErrors matches any text, since Contains accepts an empty part.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const dltest::ProgramRun run = folder.Run(c.args);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_TRUE(Contains(run.output, c.inOutput)) << run.output;
        EXPECT_TRUE(Contains(run.errors, c.inErrors)) << run.errors;
        // No message and no recorded downloader arguments show that the run stopped before any
        // file was converted or the downloader was started.
        EXPECT_TRUE(run.messages.empty());
        EXPECT_FALSE(run.porterArguments.has_value());
    }
}

// The status follows the downloader's; what the downloader is given.
TEST(DownloadCommandLine, DownloaderStatusAndArguments) {
    ProgramFolder folder;
    platform_test::WriteAll(folder.Path("card.vcf"), kCard);
    const std::string card = folder.Path("card.vcf");
    // A plain run turns the downloader's status 5 into 1, while --load hands the downloader's 1
    // and 2 through as they are.
    const struct {
        const char* why;
        std::vector<std::string> args;
        const char* porterStatus;
        int status;
        std::vector<std::string> porterHead;  // the downloader's arguments before "--"
    } cases[] = {
        {"downloader ended well", {card}, "0", 0, {}},
        {"downloader failed", {card}, "5", 1, {}},
        // A Load with nobody asking for a window: the downloader waits on no answer either.
        {"--load passes the downloader's status", {"--load", card}, "1", 1, {"--ui=batch", "--load"}},
        {"--load bad usage of the downloader", {"--load", card}, "2", 2, {"--ui=batch", "--load"}},
        {"--load loaded", {"--load", card}, "0", 0, {"--ui=batch", "--load"}},
        {"port by name", {"--port", "COM3", card}, "0", 0, {"--port", "COM3"}},
        {"port by number", {"--port", "2", card}, "0", 0, {"--port", "2"}},
        {"port by device", {"--port", "/dev/ttyUSB0", card}, "0", 0, {"--port", "/dev/ttyUSB0"}},
        {"-- before the file", {"--", card}, "0", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Sets the status the test's downloader is to end with in this case.
        platform_test::WriteAll(folder.Path("porter-status"), c.porterStatus);
        const dltest::ProgramRun run = folder.Run(c.args);
        EXPECT_EQ(run.exitCode, c.status);
        ASSERT_TRUE(run.porterArguments.has_value());
        // The recorded arguments start with a count equal to the head plus two. For --load the
        // head is "--ui=batch" and "--load", so the count is "4", followed by the head and then
        // "--".
        std::vector<std::string> expected{std::to_string(c.porterHead.size() + 2)};
        expected.insert(expected.end(), c.porterHead.begin(), c.porterHead.end());
        expected.push_back("--");
        // One argument more than expected: the converted file's path after "--". It is a temporary
        // name, so it is left out of the comparison.
        ASSERT_EQ(run.porterArguments->size(), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(run.porterArguments->begin(), run.porterArguments->end() - 1), expected);
        // The converted file is gone once the downloader has returned, whatever its status.
        EXPECT_TRUE(run.leftInTemp.empty());
    }
}

// The fixed message first, then what went wrong.
TEST(DownloadCommandLine, MessagesGiveTheReason) {
    ProgramFolder folder;
    // A directory whose name ends in .vcf. The kind check rejects it with the fixed message first
    // and the reason after it.
    std::filesystem::create_directory(folder.Path("folder.vcf"));
    platform_test::WriteAll(folder.Path("card.vcf"), kCard);
    const std::string notAKind = "The file is not \"QDT\", \"VCF\" or \"VCS\"";
    {
        const dltest::ProgramRun run = folder.Run({folder.Path("folder.vcf")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine(
                                    "Downloader", notAKind + "\n" + folder.Path("folder.vcf") + " is a directory")});
    }
    {
        // a.vcs is never created, so the message gives the system's reason for a missing file.
        const dltest::ProgramRun run = folder.Run({folder.Path("a.vcs")});
        EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine(
                                    "Downloader", folder.Path("a.vcs") + " not found\nNo such file or directory")});
    }
    {
        // A temporary folder that does not exist makes conversion fail before the downloader is
        // started. It is reset right after, so later runs use the default.
        folder.SetTempFolder(folder.Path("no-such-tmp"));
        const dltest::ProgramRun run = folder.Run({folder.Path("card.vcf")});
        folder.SetTempFolder("");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine(
                                    "Downloader", "Failed in convert of vCard\nCannot create a temporary file in " +
                                                      folder.Path("no-such-tmp") + ": No such file or directory")});
        EXPECT_FALSE(run.porterArguments.has_value());
    }
    if (::geteuid() != 0) {  // root reads every file
        // The next line removes every permission, so reading fails with "Permission denied" for
        // any user but root.
        platform_test::WriteAll(folder.Path("locked.vcf"), kCard);
        ::chmod(folder.Path("locked.vcf").c_str(), 0);
        const dltest::ProgramRun run = folder.Run({folder.Path("locked.vcf")});
        EXPECT_EQ(run.messages, std::vector<std::string>{MessageLine(
                                    "Downloader", "Cannot read " + folder.Path("locked.vcf") + "\nPermission denied")});
    }
}

// -o converts only; the output is replaced only by a complete file.
TEST(DownloadCommandLine, OutputFileIsWrittenOnlyOnSuccess) {
    ProgramFolder folder;
    platform_test::WriteAll(folder.Path("card.vcf"), kCard);
    // The .vcs file holds a vCard, not a calendar, so its conversion fails.
    platform_test::WriteAll(folder.Path("bad.vcs"), kCard);
    platform_test::WriteAll(folder.Path("ready.qdt"), "<VELTA QDT DATA>\r\nas it is\r\n");
    const std::string out = folder.Path("out.qdt");

    // This text must still be there after the failed conversion into the same file.
    platform_test::WriteAll(out, "mine");
    dltest::ProgramRun run = folder.Run({"-o", out, folder.Path("bad.vcs")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(platform_test::ReadAll(out), "mine");
    EXPECT_FALSE(run.porterArguments.has_value());

    // --output is the long form of -o. The conversion writes the file and never starts the
    // downloader.
    run = folder.Run({"--output", out, folder.Path("card.vcf")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.porterArguments.has_value());
    // A find result of 0 means the output starts with the contacts header.
    EXPECT_EQ(platform_test::ReadAll(out).find("<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n"), 0u);
    EXPECT_TRUE(run.leftInTemp.empty());

    // A file that is already QDT is copied to the output unchanged.
    run = folder.Run({"-o", out, folder.Path("ready.qdt")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(platform_test::ReadAll(out), "<VELTA QDT DATA>\r\nas it is\r\n");

    // The folder "none" is missing, so the output cannot be written.
    run = folder.Run({"-o", Below(folder, "none/out.qdt"), folder.Path("card.vcf")});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.messages.size(), 1u);
    // The recorded message shows its line break as a backslash followed by n.
    EXPECT_TRUE(Contains(run.messages[0], "Failed in convert of vCard\\nCannot write ")) << run.messages[0];
    // Nothing beside the files the test made.
    std::vector<std::string> names;
    // rfind with position 0 tests whether the name starts with ".out.qdt". No file of that kind
    // may be left beside the output.
    for (const auto& entry : std::filesystem::directory_iterator(Below(folder, "")))
        if (entry.path().filename().string().rfind(".out.qdt", 0) == 0) names.push_back(entry.path());
    EXPECT_TRUE(names.empty());
}

TEST(DownloadCommandLine, DashReadsStandardInput) {
    ProgramFolder folder;
    platform_test::WriteAll(folder.Path("input"), kCalendar);
    // "-" reads the calendar from this file, given as standard input.
    folder.SetStandardInput(folder.Path("input"));
    const dltest::ProgramRun run = folder.Run({"-"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.porterArguments.has_value());
    // received is what the downloader got: the converted schedule, which starts with its header.
    EXPECT_EQ(run.received.find("<VELTA QDT DATA>\r\n<DATA TYPE>\r\nSCHEDULE\r\n"), 0u);
    // With no file name to use, the title becomes "stdin".
    EXPECT_TRUE(Contains(run.received, "<TITLE>\r\nstdin\r\n"));
    EXPECT_TRUE(run.leftInTemp.empty());
}

// A signal while the downloader runs on the converted file: the downloader gets it, the
// temporary file goes, and the program ends by the same signal.
TEST(DownloadSignals, NoTemporaryFileSurvivesAndTheDownloaderIsTold) {
    // Each signal runs in a fresh folder and session, so nothing left by one signal affects the
    // next.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ProgramFolder folder;
        platform_test::WriteAll(folder.Path("card.vcf"), kCard);
        // The downloader's child writes "run" into this FIFO once it is running, and its trap
        // writes the signal's name into "caught".
        ASSERT_TRUE(platform_test::MakeFifo(folder.Path("ready")));
        ASSERT_TRUE(platform_test::MakeFifo(folder.Path("caught")));
        // A downloader that says when it runs, then waits, and says which signal it got. Its
        // waiting child says "run" once it is a program of its own: a child still in the fork
        // would have taken the shell's traps, lost the kill and lived on. It leaves the test's
        // output alone, so that nothing it does can hold the test's run open.
        platform_test::WriteAll(
            folder.Path("porter"),
            "#!/bin/sh\n"
            "here=${0%/*}\n"
            "for s in TERM INT HUP; do\n"
            "  trap \"kill \\$child 2>/dev/null; echo $s > '$here/caught'; exit 1\" $s\n"
            "done\n"
            "sh -c 'echo run > \"$1\"; exec sleep 60' sh \"$here/ready\" >/dev/null 2>&1 & child=$!\n"
            "wait $child\n");
        // The script must be executable for the program to start it as the downloader.
        std::filesystem::permissions(folder.Path("porter"), std::filesystem::perms::owner_all);
        platform_test::ProgramSession session;
        std::optional<platform::Process> download = session.Launch(folder.Path("download"), {folder.Path("card.vcf")});
        ASSERT_TRUE(download);
        // Reading the FIFO blocks until the child has written, so the signal cannot arrive before
        // the downloader is waiting.
        ASSERT_EQ(platform_test::ReadFifoLine(folder.Path("ready")), "run\n");
        // The worst moment: the converted contacts sit in $TMPDIR.
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(session.TempFolder()),
                                std::filesystem::directory_iterator()),
                  1);
        ::kill(download->Pid(), signal);
        // The names the script's traps write for these three signals.
        const std::string name = signal == SIGINT ? "INT" : signal == SIGTERM ? "TERM" : "HUP";
        EXPECT_EQ(platform_test::ReadFifoLine(folder.Path("caught")), name + "\n");
        // The expected status is 128 plus the signal number (130 for SIGINT), which the test takes
        // as the program ending by that signal.
        EXPECT_EQ(download->Wait(), 128 + signal);
        // The converted file must be gone from the session's temporary folder even though the
        // program was killed.
        EXPECT_TRUE(std::filesystem::is_empty(session.TempFolder()));
    }
}

}  // namespace
