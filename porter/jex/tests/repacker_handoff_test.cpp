// The hand-off to the box converter: its command line, the real converter, stand-ins that fail
// or hang, Cancel, and the private folder that never outlives a run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "../../tests/shell_fixture.hpp"
#include "jex_test/box_files.hpp"
#include "jex/repacker_handoff.hpp"
#include "platform_test/fifo.hpp"
#include "dialogs/progress_dlg.hpp"
#include "qdt/qdt_file.hpp"
#include "jex_test/qdt_files.hpp"

namespace {

using jex::CRepackerHandOff;
using jex_test::FolderEntries;
using jex_test::WriteScript;

// The category argument is the index plus one, written in decimal, and only for an index of 0 or
// more. For example, 12 gives "13", while -1 leaves just the program and the two file paths.
TEST(RepackerArguments, CategoryNumberIsTheIndexPlusOne) {
    struct Case {
        int index;
        std::vector<std::string> expected;
        const char* why;
    } cases[] = {
        {-1, {"/bin/repacker", "/t/gx6in", "/t/gx6out"}, "no category: two file arguments only"},
        {0, {"/bin/repacker", "/t/gx6in", "/t/gx6out", "1"}, "the first entry"},
        {4, {"/bin/repacker", "/t/gx6in", "/t/gx6out", "5"}, "a slot in the middle"},
        {12, {"/bin/repacker", "/t/gx6in", "/t/gx6out", "13"}, "the catch-all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jex::RepackerArguments("/bin/repacker", "/t/gx6in", "/t/gx6out", c.index), c.expected) << c.why;
}

class RepackerHandOff : public testing::Test {
protected:
    // Creates the temporary folder that TMPDIR points at. It opens the main form so the progress
    // dialog has an owner, then writes and reads a 20-line memo. All members are built before this
    // body runs, so tmp_ already holds its path.
    RepackerHandOff() {
        std::filesystem::create_directory(tmp_);
        shell.OpenMainForm();
        progress.Create("Downloader", shell.Ui().MainWindow());
        jex_test::WriteDataQdt(bin_.FilePath("memo.qdt"), "Memo", "Work", jex_test::MemoSection(20));
        EXPECT_TRUE(file.Read());
    }

    // Writes a shell script named repacker into bin_. Mode 0755 makes it executable.
    std::string StandIn(const std::string& body, mode_t mode = 0755) {
        return WriteScript(bin_.FilePath("repacker"), body, mode);
    }
    // Builds a fresh hand-off for each run and records its Cancelled() once the run ends.
    bool Run(const std::string& program, int index = -1) {
        CRepackerHandOff handOff(shell.Ui(), &progress, program);
        const bool converted = handOff.Run(file, index);
        cancelled = handOff.Cancelled();
        return converted;
    }
    // Returns the shell transcript lines that contain the piece. The transcript builds up over the
    // whole test.
    std::vector<std::string> Lines(const std::string& piece) {
        std::vector<std::string> found;
        for (const std::string& line : shell.Transcript())
            if (line.find(piece) != std::string::npos) found.push_back(line);
        return found;
    }
    std::vector<std::string> Messages() { return Lines(" message "); }

    platform::PrivateTempFolder bin_;
    porter_test::ShellFixture shell;
    porter::CProgressDlg progress{shell.Ui()};
    qdt::CQdtFile file{bin_.FilePath("memo.qdt")};
    bool cancelled = false;
    // The hand-off's temporary folder, under a path with a blank: such paths reach the
    // converter as one argument each.
    const std::string tmp_ = bin_.Path() + "/temp folder";
    // Initialized from tmp_, so it must be declared after it.
    platform_test::ScopedEnv tmpdir_{"TMPDIR", tmp_};
};

TEST_F(RepackerHandOff, TheRealConverterMakesTheBoxFile) {
    // Indices -1, 3 and 12 must give boxes with category numbers 0, 4 and 13.
    for (int index : {-1, 3, 12}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(Run(jex::RepackerBesideProgram(), index));
        EXPECT_EQ(std::string(file.Payload()), jex_test::BoxOf(std::string(file.DataBuffer()), index + 1));
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(FolderEntries(tmp_).empty()) << "gx6in, gx6out and their folder are gone";
        // Drops the converted buffer, so the next run starts without one.
        file.ReleaseConvertedBuffer();
    }
    EXPECT_EQ(Lines("repacker status-open").size(), 3u) << "the converter showed its window";
    EXPECT_EQ(Lines(" progress-front").size(), 3u) << "the progress dialog came back each time";
}

TEST_F(RepackerHandOff, ArgumentsAndInputAsTheConverterSeesThem) {
    const std::string seen = bin_.FilePath("seen");
    StandIn("printf '%s\\n' \"$#\" \"$1\" \"$2\" \"$3\" > '" + seen + "'\ncp \"$1\" '" + bin_.FilePath("input") +
            "'\ncp \"$1\" \"$2\"");
    for (int index : {-1, 0, 12}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(Run(bin_.FilePath("repacker"), index));
        const std::vector<std::string> args = platform_test::ReadLines(seen);
        // Always four lines: with no category, an unset $3 prints as an empty line.
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0], index == -1 ? "2" : "3");
        // The input lies in a folder named porter-… directly under TMPDIR.
        EXPECT_EQ(args[1].rfind(tmp_ + "/porter-", 0), 0u) << args[1];
        EXPECT_EQ(args[1].substr(args[1].rfind('/')), "/gx6in");
        EXPECT_EQ(args[2].substr(args[2].rfind('/')), "/gx6out");
        EXPECT_EQ(args[3], index == -1 ? "" : std::to_string(index + 1));
        const std::string input = platform_test::ReadAll(bin_.FilePath("input"));
        EXPECT_EQ(input, std::string(file.DataBuffer()));
        EXPECT_EQ(input.back(), '\x1A') << "the section ends with its end byte";
        EXPECT_EQ(std::string(file.Payload()), input) << "gx6out became the converted buffer";
        EXPECT_TRUE(FolderEntries(tmp_).empty());
        file.ReleaseConvertedBuffer();
    }
}

TEST_F(RepackerHandOff, EveryFailureIsOneConversionError) {
    struct Case {
        std::string body;
        mode_t mode;
        bool plantOldOutput;
        const char* why;
    } cases[] = {
        {"exit 1", 0755, false, "the converter fails"},
        {"cp \"$1\" \"$2\"; exit 255", 0755, false, "an output with a failure status is not taken"},
        {"kill -9 $$", 0755, false, "ended by a signal"},
        {"exit 0", 0644, false, "cannot be started: not executable"},
        {"", 0, false, "cannot be started: missing"},
        {"exit 0", 0755, true, "writes nothing: an old gx6out is not taken"},
        {": > \"$2\"", 0755, false, "an empty box file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Mode 0 marks the missing case: no script is written and the path does not exist.
        const std::string program = c.mode == 0 ? bin_.FilePath("missing") : StandIn(c.body, c.mode);
        // A folder handed to Run, so an earlier gx6out can be planted in it. Run receives it by
        // move.
        platform::PrivateTempFolder folder;
        if (c.plantOldOutput) platform_test::WriteAll(folder.FilePath("gx6out"), "F,old box");
        // Messages pile up across cases, so each case checks for exactly one more.
        const size_t before = Messages().size();
        CRepackerHandOff handOff(shell.Ui(), &progress, program);
        EXPECT_FALSE(handOff.Run(file, 2, std::move(folder)));
        EXPECT_FALSE(handOff.Cancelled());
        EXPECT_FALSE(file.HasConvertedBuffer());
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_NE(messages.back().find("text=\"Data convertion error.\" icon=exclamation"), std::string::npos)
            << messages.back();
        // The message is owned by the progress dialog, not by the main window.
        EXPECT_NE(messages.back().find("owner=progress"), std::string::npos);
        EXPECT_TRUE(FolderEntries(tmp_).empty());
    }
}

TEST_F(RepackerHandOff, CancelKillsTheConverterAndLeavesNothing) {
    const std::string started = bin_.FilePath("started");
    // A FIFO, so the user thread blocks until the script has written its pid.
    ASSERT_TRUE(platform_test::MakeFifo(started));
    // exec replaces the shell with sleep under the same pid, so the recorded pid is the process
    // that must be killed.
    StandIn("echo $$ > '" + started + "'\nexec sleep 60");
    // Ctrl-C while the progress dialog is open is its Cancel.
    pid_t converter = 0;
    // Runs while Run blocks. It waits for the converter to start and then sends SIGINT to this
    // process. converter is read only after join, which makes the write visible.
    std::thread user([&] {
        converter = static_cast<pid_t>(std::atol(platform_test::ReadFifoLine(started).c_str()));
        ::kill(::getpid(), SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool converted = Run(bin_.FilePath("repacker"), 4);
    user.join();
    EXPECT_FALSE(converted);
    EXPECT_TRUE(cancelled);
    // Well below the script's 60-second sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "did not wait for the converter";
    ASSERT_GT(converter, 0);
    // kill with signal 0 reports a process that has not been reaped as still present, so -1 means
    // the converter was both killed and reaped.
    EXPECT_EQ(::kill(converter, 0), -1) << "the converter is gone and reaped";
    EXPECT_TRUE(Messages().empty()) << "a Cancel is not reported";
    EXPECT_FALSE(progress.CancelFlag()) << "cleared, so the Load can still reset the organizer";
    EXPECT_TRUE(FolderEntries(tmp_).empty());
    EXPECT_FALSE(file.HasConvertedBuffer());
}

TEST_F(RepackerHandOff, NoTemporaryFolderNoConversion) {
    // TMPDIR points at a folder that does not exist, so the hand-off cannot make its own folder.
    platform_test::ScopedEnv unusable("TMPDIR", bin_.FilePath("no such folder"));
    EXPECT_FALSE(Run(jex::RepackerBesideProgram(), 0));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Data convertion error."), std::string::npos);
}

}  // namespace
