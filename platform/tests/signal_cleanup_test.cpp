// What a signal leaves behind in a process that installed the cleanup: nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "platform/signal_cleanup.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/fifo.hpp"
#include "platform_test/support.hpp"

namespace {

// A child makes a temporary file, a private folder with files and a pending replacement,
// then is ended by the signal; the parent checks what is left.
TEST(SignalCleanup, TemporaryFilesAndFoldersGoWithTheProcess) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Made by hand: a folder registered here would be the child's to remove too.
        std::string made = platform::TempFolder() + "/signal-test-XXXXXX";
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        const std::filesystem::path scratch = made;
        platform_test::ScopedEnv tmpdir("TMPDIR", made);
        const std::string target = scratch / "target.box";
        platform_test::WriteAll(target, "kept");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::InstallSignalCleanup();
            const std::string file = platform::CreateUniqueTempFile("TW");
            platform::RemoveOnSignal guard(file);
            platform::PrivateTempFolder folder;
            std::ofstream(folder.FilePath("one")) << "1";
            std::ofstream(folder.FilePath("two")) << "2";
            platform::PendingReplacement pending(target);
            std::ofstream(pending.Path()) << "half";
            ::raise(signal);
            ::_exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(scratch))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"target.box"});
        EXPECT_EQ(platform_test::ReadAll(target), "kept");
        std::filesystem::remove_all(scratch);
    }
}

// A child that still writes into a private folder when the signal comes (as the box converter
// does in the downloader's folder) ends before the folder is removed.
TEST(SignalCleanup, ForwardedChildEndsBeforeTheFolderGoes) {
    std::string made = platform::TempFolder() + "/signal-test-XXXXXX";
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const std::filesystem::path scratch = made;
    const std::string ready = scratch / "ready";
    ASSERT_TRUE(platform_test::MakeFifo(ready));
    // Said by the child once the shell has its trap and the signal has somewhere to go.
    const std::string armed = scratch / "armed";
    ASSERT_TRUE(platform_test::MakeFifo(armed));
    const std::string work = scratch / "work";
    std::filesystem::create_directory(work);
    platform_test::ScopedEnv tmpdir("TMPDIR", work);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::InstallSignalCleanup();
        platform::PrivateTempFolder folder;
        // On SIGTERM it writes one more file into the folder, then ends. Its waiting child says
        // "ready" once it is a program of its own (a child still in the fork would take the
        // shell's trap and lose the kill) and leaves the test's output alone.
        auto writer =
            platform::Process::Start({"/bin/sh", "-c",
                                      "trap 'echo late > \"$0/late\"; kill $!; exit 0' TERM; "
                                      "sh -c 'echo ready > \"$1\"; exec sleep 100' sh \"$1\" >/dev/null 2>&1 & wait",
                                      folder.Path(), ready});
        if (!writer) ::_exit(3);
        platform::ForwardSignalsTo(writer->Pid());
        if (platform_test::ReadFifoLine(ready) != "ready\n") ::_exit(4);
        platform_test::WriteAll(armed, "armed\n");
        ::pause();
        ::_exit(0);  // not reached
    }
    ASSERT_EQ(platform_test::ReadFifoLine(armed), "armed\n");
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "nothing of the private folder is left";
    std::filesystem::remove_all(scratch);
}

// A signal that comes while a child is being started, before it is named to receive the
// signals, is held and handled once it is named: the child gets it too, then this process ends
// by it. Without the hold the process would end at once and leave the child running.
TEST(SignalCleanup, SignalWhileAChildStartsReachesTheChild) {
    // Not a PrivateTempFolder: the forked process's handler would remove it with its files.
    std::string made = platform::TempFolder() + "/signal-test-XXXXXX";
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const std::filesystem::path scratch = made;
    const std::string ready = scratch / "ready";
    ASSERT_TRUE(platform_test::MakeFifo(ready));
    const std::string got = scratch / "got";
    const pid_t process = ::fork();
    ASSERT_GE(process, 0);
    if (process == 0) {
        platform::InstallSignalCleanup();
        {
            platform::StartingChild starting;
            // On SIGTERM the child writes down that it got it, then ends.
            auto child = platform::Process::Start(
                {"/bin/sh", "-c",
                 "trap 'echo TERM > \"$0\"; kill $!; exit 0' TERM; "
                 "sh -c 'echo ready > \"$1\"; exec sleep 100' sh \"$1\" >/dev/null 2>&1 & wait",
                 got, ready});
            if (!child) ::_exit(3);
            if (platform_test::ReadFifoLine(ready) != "ready\n") ::_exit(4);
            ::raise(SIGTERM);  // held: this process goes on
            starting.Started(child->Pid());
        }
        ::_exit(5);  // not reached: the held signal ends the process as the hold ends
    }
    int status = 0;
    ASSERT_EQ(::waitpid(process, &status, 0), process);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(platform_test::ReadAll(got), "TERM\n") << "the child got the signal that came while it started";
    std::filesystem::remove_all(scratch);
}

TEST(PendingReplacement, ReplacesOnlyOnCommitAndWritesDevicesDirectly) {
    platform::PrivateTempFolder scratch;
    const std::string target = scratch.FilePath("out");
    platform_test::WriteAll(target, "old");
    {
        platform::PendingReplacement pending(target);
        ASSERT_TRUE(pending.Valid());
        EXPECT_NE(pending.Path(), target);
        platform_test::WriteAll(pending.Path(), "new");
    }
    EXPECT_EQ(platform_test::ReadAll(target), "old");
    {
        platform::PendingReplacement pending(target);
        platform_test::WriteAll(pending.Path(), "new");
        EXPECT_TRUE(pending.Commit());
    }
    EXPECT_EQ(platform_test::ReadAll(target), "new");
    // Through a link the file it names is replaced and the link stays.
    std::filesystem::create_symlink(target, scratch.FilePath("link"));
    {
        platform::PendingReplacement pending(scratch.FilePath("link"));
        platform_test::WriteAll(pending.Path(), "linked");
        EXPECT_TRUE(pending.Commit());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.FilePath("link")));
    EXPECT_EQ(platform_test::ReadAll(target), "linked");
    // A device is written as it is; a folder is refused.
    EXPECT_EQ(platform::PendingReplacement("/dev/null").Path(), "/dev/null");
    EXPECT_FALSE(platform::PendingReplacement(scratch.Path()).Valid());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), std::filesystem::directory_iterator()),
              2);
}

}  // namespace
