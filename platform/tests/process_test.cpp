/*
 * Tests starting child processes and collecting how they end, using a helper program,
 * platform_test_child, that sits beside the test binary and whose first argument picks a behaviour
 * such as exiting, dying by a signal, sleeping or checking a descriptor. Wait blocks and reaps the
 * child. PollExitCode answers without blocking and keeps the code once it is known. AwaitEnd waits
 * without taking the code. Kill signals only a child that has not been reaped. A death by signal
 * is reported as 128 plus the signal number.
 */
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Child() {
    return platform::ProgramFolder() + "/platform_test_child";
}

TEST(ProcessTest, ReportsExitCodes) {
    // Each case is the helper's arguments and the code expected; for example SIGKILL, signal 9, is
    // expected as 128 + 9 = 137.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"exit", "0"}, 0},
        {{"exit", "3"}, 3},
        {{"exit", "-1"}, 255},  // an exit status of -1 arrives as 255
        {{"signal", std::to_string(SIGKILL)}, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{Child()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::optional<platform::Process> process = platform::Process::Start(argv);
        ASSERT_TRUE(process.has_value());
        EXPECT_EQ(process->Wait(), c.code) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(process->PollExitCode(), c.code);  // stays known after the reap
    }
}

TEST(ProcessTest, ArgumentsPassUnchangedWithoutShell) {
    // Blanks, quotes and shell characters reach the child as one argument each.
    std::optional<platform::Process> process = platform::Process::Start({Child(), "exit", "7 ; exit 9 \"$(false)\""});
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(process->Wait(), 7);
}

TEST(ProcessTest, PollsARunningChild) {
    std::optional<platform::Process> process = platform::Process::Start({Child(), "sleep"});
    ASSERT_TRUE(process.has_value());
    // The sleeping child is still running, so no exit code is known yet.
    EXPECT_FALSE(process->PollExitCode().has_value());
    ASSERT_EQ(kill(process->Pid(), SIGTERM), 0);
    EXPECT_EQ(process->Wait(), 128 + SIGTERM);
}

TEST(ProcessTest, AwaitEndLeavesTheExitCodeAndKillEndsTheChild) {
    std::optional<platform::Process> process = platform::Process::Start({Child(), "exit", "5"});
    ASSERT_TRUE(process.has_value());
    process->AwaitEnd();
    EXPECT_EQ(process->PollExitCode(), 5) << "the watcher does not take the exit code";

    std::optional<platform::Process> sleeper = platform::Process::Start({Child(), "sleep"});
    ASSERT_TRUE(sleeper.has_value());
    // AwaitEnd blocks on another thread until Kill from this thread ends the child; the later Wait
    // still gets the code because AwaitEnd did not take it.
    std::thread watcher([&] { sleeper->AwaitEnd(); });
    sleeper->Kill();
    watcher.join();
    EXPECT_EQ(sleeper->Wait(), 128 + SIGKILL);
    sleeper->Kill();  // reaped: nothing is signalled
    EXPECT_EQ(sleeper->PollExitCode(), 128 + SIGKILL);
}

TEST(ProcessTest, StartFailureIsNotAnExitCode) {
    std::string error;
    // A program that cannot be started yields no Process, and the error text names it; an empty
    // argument list fails as well.
    EXPECT_FALSE(platform::Process::Start({platform::ProgramFolder() + "/no-such-program"}, &error));
    EXPECT_NE(error.find("no-such-program"), std::string::npos);
    EXPECT_FALSE(platform::Process::Start({}, &error));
}

TEST(ProcessTest, ChildDoesNotInheritOpenFiles) {
    int fd = open("/dev/null", O_RDONLY);  // without close-on-exec, as a careless caller would
    ASSERT_GE(fd, 3);
    // The helper is given the descriptor's number and is expected to exit 0, meaning it found that
    // descriptor closed in the child.
    std::optional<platform::Process> process = platform::Process::Start({Child(), "closed", std::to_string(fd)});
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(process->Wait(), 0);
    close(fd);
}

}  // namespace

namespace {

TEST(ProcessTest, StandardFilesAreRedirected) {
    platform::PrivateTempFolder folder;
    std::string out = folder.FilePath("out");
    platform_test::WriteAll(out, "old text that must go");
    // Output and error go to files; the old text in out must be gone afterwards, so the file is
    // truncated rather than appended to.
    platform::StandardFiles files{"", out, folder.FilePath("err")};
    std::optional<platform::Process> process =
        platform::Process::Start({"/bin/sh", "-c", "echo to-out; echo to-err >&2"}, files);
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(process->Wait(), 0);
    EXPECT_EQ(platform_test::ReadAll(out), "to-out\n");
    EXPECT_EQ(platform_test::ReadAll(folder.FilePath("err")), "to-err\n");

    // A file that cannot be opened is a start failure.
    std::string error;
    files.output = folder.Path() + "/missing/out";
    EXPECT_FALSE(platform::Process::Start({"/bin/sh", "-c", "true"}, files, &error));
}

}  // namespace
