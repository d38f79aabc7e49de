// The real program, run with the batch interface: exit statuses, messages with their
// captions and owners (read from the interface's transcript) and the box file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/tempfiles.hpp"
#include "sample_sections.hpp"
#include "platform_test/program_session.hpp"
#include "platform_test/support.hpp"

namespace {

const std::string kMemoStart = samples::kHeader +
                               "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
                               "\"T\",\"A\",\"B\",\"C\"\r\n";

using platform_test::ProgramRun;

class RepackerProgram : public ::testing::Test {
protected:
    // The run's transcript has one line per thing shown, its standard error one
    // "caption: text" per box.
    ProgramRun Run(const std::vector<std::string>& args) { return session_.Start(REPACKER_PROGRAM, args); }

public:
    // The transcript lines of message boxes, as `caption="..." text="..." ... owner=...`.
    static std::vector<std::string> Messages(const ProgramRun& run) {
        std::vector<std::string> messages;
        for (const std::string& line : run.transcript) {
            const std::size_t at = line.find(" message ");
            if (at != std::string::npos) messages.push_back(line.substr(at + 9));
        }
        return messages;
    }

protected:
    static bool Opened(const ProgramRun& run) {
        for (const std::string& line : run.transcript)
            if (line.find("status-open title=\"Convert Box\" text=\"Now Converting...\"") != std::string::npos)
                return true;
        return false;
    }

    platform::PrivateTempFolder dir_;  // the files the test gives the program, apart from the session's own
    platform_test::ProgramSession session_;
};

struct Shown {
    std::string caption;
    std::string text;
    std::string owner;  // as the transcript names it
};

// A text's line break as the transcript quotes it, or as standard error's one line has it.
std::string WithBreaksAs(std::string text, const std::string& lineBreak) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += lineBreak.size())
        text.replace(at, 1, lineBreak);
    return text;
}

// The message boxes of a run, in the transcript and on standard error.
void ExpectMessages(const ProgramRun& run, const std::vector<Shown>& expected) {
    std::vector<std::string> lines;
    std::string errors;
    for (const Shown& m : expected) {
        lines.push_back("caption=\"" + m.caption + "\" text=\"" + WithBreaksAs(m.text, "\\n") +
                        "\" icon=none buttons=ok owner=" + m.owner + " answer=ok");
        errors += m.caption + ": " + WithBreaksAs(m.text, " ") + "\n";
    }
    EXPECT_EQ(RepackerProgram::Messages(run), lines);
    EXPECT_EQ(run.errors, errors);
}

// A file argument missing is a bad command line: the usage on standard error, status 2,
// and nothing opened or shown.
TEST_F(RepackerProgram, TooFewArgumentsAreABadCommandLine) {
    const struct {
        const char* why;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"no file at all", {}, "repacker: the qdt-file and the box-file are missing\nUsage: repacker "},
        {"the box file missing", {dir_.FilePath("in")}, "repacker: the box-file is missing\nUsage: repacker "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errors.rfind(c.says, 0), 0u) << run.errors;
        EXPECT_TRUE(Messages(run).empty());
        EXPECT_FALSE(Opened(run));
    }
}

TEST_F(RepackerProgram, ConvertsAndEndsWithZero) {
    const auto& memo = samples::kSections[0];
    platform_test::WriteAll(dir_.FilePath("my data"), memo.section);
    const ProgramRun run = Run({dir_.FilePath("my data"), dir_.FilePath("out box")});
    EXPECT_EQ(run.exitCode, 0);
    ExpectMessages(run, {});
    EXPECT_TRUE(Opened(run));
    const std::string box = platform_test::ReadAll(dir_.FilePath("out box"));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.rfind("\"F\",\"S1:MEMO.BOX\"\r\n", 0), 0u);
    EXPECT_EQ(box.back(), '\x1A');
}

TEST_F(RepackerProgram, CategoryArgumentFillsEveryCategoryItem) {
    // Contacts with two records; CGR1 is the second item, 79 bytes into each D line
    // (20 bytes of header and 29 sizes of 2 bytes, then ATTR).
    const auto& contacts = samples::kSections[4];
    std::string section = contacts.section;
    section.pop_back();  // the end byte; the record is repeated before it
    section += section.substr(section.rfind("\"D\","));
    platform_test::WriteAll(dir_.FilePath("in"), section + "\x1A");
    const struct {
        std::vector<std::string> extra;
        int byte;
    } cases[] = {{{}, 0x0D}, {{"5"}, 0x05}, {{"1"}, 0x01}, {{"13"}, 0x0D}, {{"07"}, 0x07}};
    for (const auto& c : cases) {
        std::vector<std::string> args{dir_.FilePath("in"), dir_.FilePath("out")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0);
        const std::string box = platform_test::ReadAll(dir_.FilePath("out"));
        int records = 0;
        for (std::size_t p = box.find("\"D\","); p != std::string::npos; p = box.find("\"D\",", p + 1), ++records) {
            EXPECT_EQ(static_cast<unsigned char>(box.at(p + 78)), 0x80);
            EXPECT_EQ(static_cast<unsigned char>(box.at(p + 79)), c.byte) << (c.extra.empty() ? "(none)" : c.extra[0]);
        }
        EXPECT_EQ(records, 2);
    }
}

// Every command-line mistake ends with status 2 and the usage on standard error, before
// anything is opened or shown.
TEST_F(RepackerProgram, CommandLineStatusesAndTexts) {
    platform_test::WriteAll(dir_.FilePath("in"), samples::kSections[0].section);
    platform_test::WriteAll(dir_.FilePath("keep"), "mine");
    const std::string in = dir_.FilePath("in");
    const std::string keep = dir_.FilePath("keep");
    const struct {
        const char* why;
        std::vector<std::string> args;
        int status;
        const char* inOutput;  // expected in standard output
        const char* inErrors;  // expected in standard error
    } cases[] = {
        {"help is on standard output", {"--help"}, 0, "Exit status:", ""},
        {"help names the bad-usage status", {"-h"}, 0, "2    bad command line", ""},
        {"version from the build", {"--version"}, 0, "repacker " SUITE_VERSION "\n", ""},
        {"unknown option", {"--bogus", in, keep}, 2, "", "unknown option --bogus"},
        {"unknown short option", {"-x", in, keep}, 2, "", "Usage: repacker"},
        {"category zero", {in, keep, "0"}, 2, "", "CTGNo must be a number from 1 to 13"},
        {"category beyond 13", {in, keep, "14"}, 2, "", "not \"14\""},
        {"category not a number", {in, keep, "abc"}, 2, "", "not \"abc\""},
        {"negative category", {in, keep, "-1"}, 2, "", "unknown option -1"},
        {"category with a blank", {in, keep, " 12"}, 2, "", "CTGNo must be"},
        {"extra argument", {in, keep, "13", "more"}, 2, "", "too many arguments (from more)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_NE(run.output.find(c.inOutput), std::string::npos) << run.output;
        EXPECT_NE(run.errors.find(c.inErrors), std::string::npos) << run.errors;
        EXPECT_TRUE(Messages(run).empty());
        EXPECT_EQ(platform_test::ReadAll(keep), "mine");
    }
}

// The names in the test folder other than the ones a case made itself: a leftover temporary
// box file would show here.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run that fails leaves every file it was given as it was, and nothing beside them.
TEST_F(RepackerProgram, FailureNeverDestroysAFile) {
    const std::string section = samples::kSections[0].section;
    const std::string box = "\"F\",\"S1:MEMO.BOX\"\r\n old box\x1A";
    const struct {
        const char* why;
        std::vector<std::string> args;  // names inside the test folder, "--" as it is
        int status;
    } cases[] = {
        {"missing input keeps an existing box file", {"nosuch.txt", "keep.box"}, 255},
        {"swapped arguments keep the data section", {"keep.box", "section.txt"}, 255},
        {"a data error half way keeps the old box file", {"broken.txt", "keep.box"}, 255},
        {"an output folder that is missing", {"section.txt", "none/o.box"}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        platform_test::WriteAll(dir_.FilePath("section.txt"), section);
        platform_test::WriteAll(dir_.FilePath("keep.box"), box);
        platform_test::WriteAll(dir_.FilePath("broken.txt"), kMemoStart + "\"D\",\" \",\"a\",\"b\"\r\nx\r\n");
        const std::vector<std::string> before = FolderNames(dir_.Path());
        std::vector<std::string> args;
        for (const std::string& name : c.args) args.push_back(dir_.Path() + "/" + name);
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(platform_test::ReadAll(dir_.FilePath("section.txt")), section);
        EXPECT_EQ(platform_test::ReadAll(dir_.FilePath("keep.box")), box);
        std::vector<std::string> after = FolderNames(dir_.Path());
        after.erase(
            std::remove_if(after.begin(), after.end(),
                           [](const std::string& n) { return n == "stderr" || n == "stdout" || n == "transcript"; }),
            after.end());
        std::vector<std::string> expected = before;
        expected.erase(
            std::remove_if(expected.begin(), expected.end(),
                           [](const std::string& n) { return n == "stderr" || n == "stdout" || n == "transcript"; }),
            expected.end());
        EXPECT_EQ(after, expected);
    }
}

// "--" ends the options: the file after it is the input, never the output.
TEST_F(RepackerProgram, DoubleDashEndsTheOptions) {
    const std::string section = samples::kSections[0].section;
    platform_test::WriteAll(dir_.FilePath("section.txt"), section);
    const ProgramRun run = Run({"--", dir_.FilePath("section.txt"), dir_.FilePath("o.box")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(platform_test::ReadAll(dir_.FilePath("section.txt")), section);
    EXPECT_EQ(platform_test::ReadAll(dir_.FilePath("o.box")).back(), '\x1A');
}

// An existing box file is replaced with the mode it had; a new one gets 0666 less the umask.
TEST_F(RepackerProgram, ReplacedBoxFileKeepsItsMode) {
    platform_test::WriteAll(dir_.FilePath("in"), samples::kSections[0].section);
    platform_test::WriteAll(dir_.FilePath("old.box"), "old");
    ASSERT_EQ(::chmod(dir_.FilePath("old.box").c_str(), 0640), 0);
    ASSERT_EQ(Run({dir_.FilePath("in"), dir_.FilePath("old.box")}).exitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(dir_.FilePath("old.box").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_NE(platform_test::ReadAll(dir_.FilePath("old.box")), "old");
}

TEST_F(RepackerProgram, ErrorsShowMessageCaptionOwnerAndEndWith255) {
    const std::string readInfo = "QDTRead::ReadInfo()";
    const struct {
        const char* what;
        std::optional<std::string> input;  // none: no input file
        std::string output;                // name inside the test folder
        std::vector<Shown> messages;
    } cases[] = {
        {"wrong version line",
         "Velta Download Data V2.0\r\n",
         "out",
         {Shown{readInfo, "Invalid data header", "status"}}},
        {"application line",
         samples::kHeader + "\"C\",\"M\"\r\n",
         "out",
         {Shown{readInfo, "Invalid appli header", "status"}}},
        {"unsupported letter",
         samples::kHeader + "\"C\",\"Q\",\" \"\r\n\"I\",\"ATTR\"\r\n\"T\",\"A\"\r\n",
         "out",
         {Shown{readInfo, "Unsupported appli ID : Q", "status"}}},
        {"strange data", kMemoStart + "x\r\n", "out", {Shown{"Write1D()", "Strange data!", "status"}}},
        {"too few fields",
         kMemoStart + "\"D\",\" \"\r\n",
         "out",
         {Shown{"Write1D()", "Too few fields in data line!", "status"}}},
        {"missing input: its name and the reason",
         std::nullopt,
         "out",
         {Shown{"QDTRead", "File open error!\nCannot read " + dir_.FilePath("in") + ": No such file or directory",
                "none"},
          Shown{readInfo, "Invalid data header", "status"}}},
        {"output cannot be created: its name and the reason",
         kMemoStart + "\x1A",
         "no-folder/out",
         {Shown{"QDTRead",
                "File open error!\nCannot write " + dir_.Path() + "/no-folder/out: No such file or directory",
                "none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DeleteFile(dir_.FilePath("in"));
        if (c.input) platform_test::WriteAll(dir_.FilePath("in"), *c.input);
        const ProgramRun run = Run({dir_.FilePath("in"), dir_.Path() + "/" + c.output});
        EXPECT_EQ(run.exitCode, 255);
        ExpectMessages(run, c.messages);
    }
}

}  // namespace
