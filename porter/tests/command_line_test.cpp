// porter's command line: statuses and texts, --port for one run, and ending with the
// program that started it.
#include "porter_run.hpp"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/serial.hpp"
#include "platform_test/fifo.hpp"

using porter_test::ContactsQdt;
using porter_test::PorterResult;
using porter_test::PorterRunner;

namespace {

TEST(PorterCommandLine, StatusesAndTexts) {
    PorterRunner runner;
    const std::string qdt = runner.Scratch("phone.qdt");
    platform_test::WriteAll(qdt, ContactsQdt());
    const struct {
        const char* why;
        std::vector<std::string> args;
        int status;
        const char* inOutput;
        const char* inErrors;
    } cases[] = {
        {"help names the statuses", {"--help"}, 0, "Exit status: 0 after a run", ""},
        {"help names --port", {"-h"}, 0, "--port PORT", ""},
        {"version from the build", {"--version"}, 0, "porter " SUITE_VERSION "\n", ""},
        {"unknown option", {"--bogus"}, 2, "", "unknown option --bogus\nUsage: porter"},
        {"unknown short option", {"-z", qdt}, 2, "", "unknown option -z"},
        {"port out of range", {"--port", "COM10", qdt}, 2, "", "--port takes COM1..COM9"},
        {"port not a name", {"--port", "ttyUSB0", qdt}, 2, "", "--port takes"},
        {"port without value", {"--port"}, 2, "", "--port takes"},
        {"load without file", {"--load"}, 2, "", "--load needs one QDT file"},
        {"load and another file", {"--load", qdt, qdt}, 2, "", "--load takes the one QDT file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const PorterResult result = runner.Run(c.args);
        EXPECT_EQ(result.exitCode, c.status);
        EXPECT_NE(result.output.find(c.inOutput), std::string::npos) << result.output;
        EXPECT_NE(result.errors.find(c.inErrors), std::string::npos) << result.errors;
    }
}

// --help says what is wrong with a listed port.
TEST(PorterCommandLine, HelpFlagsPortsThatCannotWork) {
    PorterRunner runner;
    platform::PseudoTerminal device;
    ASSERT_TRUE(device.Valid());
    platform_test::WriteAll(runner.Scratch("plain"), "not a device");
    runner.SetPort(2, runner.Scratch("plain"));
    runner.SetPort(3, device.DevicePath());
    runner.SetPort(4, device.DevicePath());
    const PorterResult help = runner.Run({"--help"});
    const struct {
        const char* why;
        std::string line;
    } cases[] = {
        {"missing", "COM1  " + runner.Scratch("no-such-device") + " (environment)  <- missing\n"},
        {"a plain file", "COM2  " + runner.Scratch("plain") + " (environment)  <- not a serial device\n"},
        {"listed twice", "COM3  " + device.DevicePath() + " (environment)  <- listed twice (also COM4)\n"},
    };
    for (const auto& c : cases) EXPECT_NE(help.output.find(c.line), std::string::npos) << c.why << "\n" << help.output;
}

// Options with no port at all: the dialog's list would be empty, so porter says first how to
// name a port.
TEST(PorterCommandLine, OptionsWithoutAnyPortSaysHowToNameOne) {
    PorterRunner runner;
    platform_test::WriteAll(runner.Scratch("phone.qdt"), ContactsQdt());
    const PorterResult result = runner.Run({runner.Scratch("phone.qdt")}, "form options\n");
    EXPECT_NE(result.errors.find("No serial port was found."), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("--port /dev/ttyUSB0"), std::string::npos) << result.errors;
    EXPECT_TRUE(result.TranscriptHas("options-open caption=\"Options\" port=\"\""));
}

// "--" ends the options: a file whose name begins with a dash is shown.
TEST(PorterCommandLine, DoubleDashEndsTheOptions) {
    PorterRunner runner;
    platform_test::WriteAll(runner.Scratch("phone.qdt"), ContactsQdt());
    const PorterResult result = runner.Run({"--", runner.Scratch("phone.qdt")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.TranscriptHas("Phone list")) << result.output;
}

// --port picks the port for this run; Porter.ini keeps its own.
TEST(PorterCommandLine, PortForThisRunOnly) {
    platform::PseudoTerminal device;
    ASSERT_TRUE(device.Valid());
    const struct {
        const char* why;
        std::string port;
        bool reported;  // "COM4 is not available !" at start
    } cases[] = {
        {"a missing port by name", "COM4", true},
        {"a missing port by number", "4", true},
        {"a device path", device.DevicePath(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PorterRunner runner;
        platform_test::WriteAll(runner.Scratch("phone.qdt"), ContactsQdt());
        // With the device path, COM4 (the port of the settings) stands for the device.
        const std::string settingsPort = c.reported ? "[Commport]\nPort=2\n" : "[Commport]\nPort=4\n";
        runner.WriteSettings(settingsPort);
        const PorterResult result = runner.Run({"--port", c.port, runner.Scratch("phone.qdt")});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.errors.find("COM4 is not available !") != std::string::npos, c.reported) << result.errors;
        const std::string settings = platform_test::ReadAll(runner.SettingsFile());
        EXPECT_NE(settings.find(settingsPort), std::string::npos) << settings;
    }
}

// Started by a program that asked for it, porter ends when that program goes, even while it
// waits for an organizer that never answers.
TEST(PorterCommandLine, EndsWhenTheProgramThatStartedItGoes) {
    // Orphans come to this process, so that porter's end can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    PorterRunner runner;
    platform::PseudoTerminal silent;
    ASSERT_TRUE(silent.Valid());
    runner.SetPort(1, silent.DevicePath());
    runner.WriteSettings("[Commport]\nPort=1\n");
    platform_test::WriteAll(runner.Scratch("phone.qdt"), ContactsQdt());
    ASSERT_TRUE(platform_test::MakeFifo(runner.Scratch("started")));
    ASSERT_TRUE(platform_test::MakeFifo(runner.Scratch("go")));
    // The shell starts porter as download does, says porter's process id, and ends on "go".
    auto parent = platform::Process::Start(
        {"/bin/sh", "-c",
         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma) the lines of one shell script
         "ORGANIZER_END_WITH_PARENT=$$ \"$0\" --ui=batch --load \"$1\" </dev/null >/dev/null 2>&1 &\n"
         "echo $! > \"$2\"\n"
         "read line < \"$3\"\n",
         platform::ProgramFolder() + "/porter", runner.Scratch("phone.qdt"), runner.Scratch("started"),
         runner.Scratch("go")});
    ASSERT_TRUE(parent);
    const pid_t porter = std::atoi(platform_test::ReadFifoLine(runner.Scratch("started")).c_str());
    ASSERT_GT(porter, 0);
    platform_test::WriteAll(runner.Scratch("go"), "go\n");
    EXPECT_EQ(parent->Wait(), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(porter, &status, 0), porter);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
