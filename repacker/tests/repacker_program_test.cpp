// The real program, run with the batch interface: exit statuses, messages with their
// captions and owners (read from the interface's transcript) and the box file written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "sample_sections.hpp"
#include "temp_dir.hpp"

namespace {

const std::string kMemoStart = samples::kHeader +
                               "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
                               "\"T\",\"A\",\"B\",\"C\"\r\n";

struct ProgramRun {
    int status = -1;
    std::vector<std::string> transcript;  // one line per thing shown
    std::string errors;                   // standard error: one "caption: text" per box
};

class RepackerProgram : public ::testing::Test {
protected:
    ProgramRun Run(const std::vector<std::string>& args)
    {
        const std::string transcript = dir_.File("transcript");
        platform::DeleteFile(transcript);
        setenv("ORGANIZER_UI_TRANSCRIPT", transcript.c_str(), 1);
        unsetenv("ORGANIZER_UI_SCRIPT");
        std::vector<std::string> argv{REPACKER_PROGRAM, "--ui=batch"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        platform::StandardFiles files;
        files.error = dir_.File("stderr");
        std::optional<platform::Process> process = platform::Process::Start(argv, files, &error);
        EXPECT_TRUE(process) << error;
        ProgramRun run;
        if (!process)
            return run;
        run.status = process->Wait();
        run.errors = ReadBytes(files.error);
        const std::string text = ReadBytes(transcript);
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos)
                end = text.size();
            run.transcript.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        return run;
    }

public:
    // The transcript lines of message boxes, as `caption="..." text="..." ... owner=...`.
    static std::vector<std::string> Messages(const ProgramRun& run)
    {
        std::vector<std::string> messages;
        for (const std::string& line : run.transcript) {
            const std::size_t at = line.find(" message ");
            if (at != std::string::npos)
                messages.push_back(line.substr(at + 9));
        }
        return messages;
    }

protected:
    static bool Opened(const ProgramRun& run)
    {
        for (const std::string& line : run.transcript)
            if (line.find("status-open title=\"Convert Box\" text=\"Now Converting...\"") !=
                std::string::npos)
                return true;
        return false;
    }

    TempDir dir_;
};

struct Shown {
    std::string caption;
    std::string text;
    std::string owner;  // as the transcript names it
};

// The message boxes of a run, in the transcript and on standard error.
void ExpectMessages(const ProgramRun& run, const std::vector<Shown>& expected)
{
    std::vector<std::string> lines;
    std::string errors;
    for (const Shown& m : expected) {
        lines.push_back("caption=\"" + m.caption + "\" text=\"" + m.text +
                        "\" icon=none buttons=ok owner=" + m.owner + " answer=ok");
        errors += m.caption + ": " + m.text + "\n";
    }
    EXPECT_EQ(RepackerProgram::Messages(run), lines);
    EXPECT_EQ(run.errors, errors);
}

TEST_F(RepackerProgram, TooFewArgumentsShowUsage)
{
    const Shown usage{"Error!", "Usage : repacker qdt-file box-file [CTGNo]", "none"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{dir_.File("in")}}) {
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 255);
        ExpectMessages(run, {usage});
        EXPECT_FALSE(Opened(run));
    }
}

TEST_F(RepackerProgram, ConvertsAndEndsWithZero)
{
    const auto& memo = samples::kSections[0];
    WriteBytes(dir_.File("my data"), memo.section);
    const ProgramRun run = Run({dir_.File("my data"), dir_.File("out box")});
    EXPECT_EQ(run.status, 0);
    ExpectMessages(run, {});
    EXPECT_TRUE(Opened(run));
    const std::string box = ReadBytes(dir_.File("out box"));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.rfind("\"F\",\"S1:MEMO.BOX\"\r\n", 0), 0u);
    EXPECT_EQ(box.back(), '\x1A');
}

TEST_F(RepackerProgram, CategoryArgumentFillsEveryCategoryItem)
{
    // Contacts with two records; CGR1 is the second item, 79 bytes into each D line
    // (20 bytes of header and 29 sizes of 2 bytes, then ATTR).
    const auto& contacts = samples::kSections[4];
    std::string section = contacts.section;
    section.pop_back();  // the end byte; the record is repeated before it
    section += section.substr(section.rfind("\"D\","));
    WriteBytes(dir_.File("in"), section + "\x1A");
    const struct {
        std::vector<std::string> extra;
        int byte;
    } cases[] = {{{}, 0x0D}, {{"5"}, 0x05}, {{"abc"}, 0x00}, {{" 12"}, 0x0C},
                 {{"-1"}, 0xFF}, {{"13", "ignored"}, 0x0D}};
    for (const auto& c : cases) {
        std::vector<std::string> args{dir_.File("in"), dir_.File("out")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = Run(args);
        ASSERT_EQ(run.status, 0);
        const std::string box = ReadBytes(dir_.File("out"));
        int records = 0;
        for (std::size_t p = box.find("\"D\","); p != std::string::npos;
             p = box.find("\"D\",", p + 1), ++records) {
            EXPECT_EQ(static_cast<unsigned char>(box.at(p + 78)), 0x80);
            EXPECT_EQ(static_cast<unsigned char>(box.at(p + 79)), c.byte)
                << (c.extra.empty() ? "(none)" : c.extra[0]);
        }
        EXPECT_EQ(records, 2);
    }
}

TEST_F(RepackerProgram, ErrorsShowMessageCaptionOwnerAndEndWith255)
{
    const std::string readInfo = "QDTRead::ReadInfo()";
    const struct {
        const char* what;
        std::optional<std::string> input;  // none: no input file
        std::string output;                 // name inside the test folder
        std::vector<Shown> messages;
    } cases[] = {
        {"wrong version line", "Velta Download Data V2.0\r\n", "out",
         {Shown{readInfo, "Invalid data header", "status"}}},
        {"application line", samples::kHeader + "\"C\",\"M\"\r\n", "out",
         {Shown{readInfo, "Invalid appli header", "status"}}},
        {"unsupported letter",
         samples::kHeader + "\"C\",\"Q\",\" \"\r\n\"I\",\"ATTR\"\r\n\"T\",\"A\"\r\n", "out",
         {Shown{readInfo, "Unsupported appli ID : Q", "status"}}},
        {"strange data", kMemoStart + "x\r\n", "out",
         {Shown{"Write1D()", "Strange data!", "status"}}},
        {"too few fields", kMemoStart + "\"D\",\" \"\r\n", "out",
         {Shown{"Write1D()", "Too few fields in data line!", "status"}}},
        {"missing input", std::nullopt, "out",
         {Shown{"QDTRead", "File open error!", "none"},
          Shown{readInfo, "Invalid data header", "status"}}},
        {"output cannot be created", kMemoStart + "\x1A", "no-folder/out",
         {Shown{"QDTRead", "File open error!", "none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DeleteFile(dir_.File("in"));
        if (c.input)
            WriteBytes(dir_.File("in"), *c.input);
        const ProgramRun run = Run({dir_.File("in"), dir_.File(c.output)});
        EXPECT_EQ(run.status, 255);
        ExpectMessages(run, c.messages);
    }
}

}  // namespace
