// Opening, line settings, closing, handles and the driver texts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ksd_fixture.hpp"
#include "platform/tempfiles.hpp"

// Passed to posix_spawn so the holder process starts with this test's environment.
extern char** environ;

namespace {

using ksd_test::KsdTest;
using ksd_test::LastError;

TEST_F(KsdTest, AllElevenEntryPointsAreExported) {
    // SetUp binds every entry by name; an incomplete plug-in would have failed there.
    EXPECT_EQ(driver.Config(0, 0, 0), 2u);
    EXPECT_EQ(driver.Config(7, 0xFFFFFFFFu, 1), 2u);
}

struct LineCase {
    const char* settings;
    uint32_t baud;
    bool parityChecking;
    bool twoStopBits;
    bool stickParity;
};

TEST_F(KsdTest, OpenAppliesTheModeStringToTheLine) {
    const LineCase cases[] = {
        {"baud=9600 parity=E data=7 stop=2", 9600, true, true, false},
        {"BAUD=38400", 38400, false, false, false},
        {"baud=19200 parity=N d=8 s=1 f=0", 19200, false, false, false},
        {"baud=256000 parity=M", 256000, true, false, true},
        {"baud=14400 parity=S stop=1.5", 14400, true, true, true},
        {"baud=56000 parity=O", 56000, true, false, false},
    };
    // Each case opens, reads the line settings back from the pseudo-terminal side and closes, so
    // every case starts from a freshly configured line.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.settings);
        ASSERT_NE(OpenPort(c.settings), nullptr) << std::hex << LastError();
        const auto report = line.Line();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->baudRate, c.baud);
        EXPECT_EQ(report->parityChecking, c.parityChecking);
        EXPECT_EQ(report->twoStopBits, c.twoStopBits);
        EXPECT_EQ(report->parityStick, c.stickParity);
        // Whatever the mode string says, the line is expected raw, without flow control, ignoring
        // modem lines, with reads that never block.
        EXPECT_TRUE(report->raw);
        EXPECT_FALSE(report->flowControl);
        EXPECT_TRUE(report->ignoreModemLines);
        EXPECT_TRUE(report->readNeverBlocks);
        EXPECT_EQ(driver.Close(port), 1u);
        // Cleared so TearDown does not close a handle that is already closed.
        port = nullptr;
    }
}

TEST_F(KsdTest, SetBaudRatePassesAnyRateUnchanged) {
    ASSERT_NE(OpenPort("baud=9600"), nullptr);
    // 12345 is not in the baud table, yet the line shows it exactly: unlike the mode string, this
    // call does not round.
    ASSERT_EQ(driver.SetBaudRate(port, 12345), 1u);
    EXPECT_EQ(line.Line()->baudRate, 12345u);
    ASSERT_EQ(driver.SetBaudRate(port, 19200), 1u);
    EXPECT_EQ(line.Line()->baudRate, 19200u);
    // Rate 0 would hang up the line.
    EXPECT_EQ(driver.SetBaudRate(port, 0), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_SETTINGS);
    // The refused rate leaves the rate set by the previous call in place.
    EXPECT_EQ(line.Line()->baudRate, 19200u);
}

TEST_F(KsdTest, PortNameRulesPickTheDevice) {
    // No colon, or no COM prefix: the defaults stand, and the port is COM1.
    platform_test::ScopedEnv com1("COM1_DEVICE", line.DevicePath());
    for (const char* mode : {"COM2", "AUX:baud=9600"}) {
        SCOPED_TRACE(mode);
        port = driver.Open(mode);
        ASSERT_NE(port, nullptr) << std::hex << LastError();
        EXPECT_EQ(line.Line()->baudRate, 19200u);
        EXPECT_EQ(driver.Close(port), 1u);
        port = nullptr;
    }
    // The prefix is compared without regard to case.
    port = driver.Open("com5:baud=2400");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(line.Line()->baudRate, 2400u);
}

TEST_F(KsdTest, OpenFailuresSayWhy) {
    // The scratch folder supplies both a path with nothing at it and an ordinary file, which is a
    // file but not a terminal.
    platform::PrivateTempFolder scratch;
    ASSERT_TRUE(scratch.Valid());
    const std::string plainFile = scratch.FilePath("not-a-tty");
    platform_test::WriteAll(plainFile, "data");
    platform_test::ScopedEnv missing("COM9_DEVICE", scratch.FilePath("no-such-device"));
    platform_test::ScopedEnv notSerial("COM8_DEVICE", plainFile);

    struct {
        const char* mode;
        uint32_t code;
    } cases[] = {
        {"COM9:baud=9600", KSD_ERR_NO_DEVICE},
        // A name that stands for no device at all.
        {"COMX:baud=9600", KSD_ERR_NO_DEVICE},
        // Longer than the name field: not cut down to some other port's name.
        {"COM12345678901234567:baud=9600", KSD_ERR_NO_DEVICE},
        {"COM8:baud=9600", KSD_ERR_OPEN},
        // 4 data bits is a valid mode, but no Linux line can carry it.
        {"COM5:data=4", KSD_ERR_SETTINGS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Cleared before each open so that the code checked afterwards comes from this case alone.
        PlatformSetLastError(0);
        EXPECT_EQ(driver.Open(c.mode), nullptr);
        EXPECT_EQ(LastError(), c.code);
    }
    // The ordinary file still holds its text, so the failed open wrote nothing to it.
    EXPECT_EQ(platform_test::ReadAll(plainFile), "data");
    // A failed open leaves the port free.
    EXPECT_NE(OpenPort(), nullptr);
}

TEST_F(KsdTest, PortHeldHereIsInUseUntilClosed) {
    ASSERT_NE(OpenPort(), nullptr);
    // A second open of a port this process already holds fails with KSD_ERR_ACCESS, not with a
    // device error.
    EXPECT_EQ(driver.Open("COM5:baud=9600"), nullptr);
    EXPECT_EQ(LastError(), KSD_ERR_ACCESS);
    ASSERT_EQ(driver.Close(port), 1u);
    port = nullptr;
    EXPECT_NE(OpenPort(), nullptr) << std::hex << LastError();
}

TEST_F(KsdTest, PortHeldByAnotherProcessIsInUse) {
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC closes the original pipe ends in the child at exec; only the copies placed on
    // stdin and stdout by dup2 survive there.
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    const std::string program = platform::ProgramFolder() + "/ksd_test_hold_port";
    std::string device = line.DevicePath();
    char* argv[] = {const_cast<char*>(program.c_str()), device.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that closing toChild[1] later gives the child end of
    // file on stdin.
    close(toChild[0]);
    close(fromChild[1]);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    char said[5] = {};
    // Blocks until the child writes "held\n", so the open below is attempted only while the other
    // process holds the device.
    const ssize_t got = read(fromChild[0], said, 5);
    EXPECT_EQ(std::string(said, got > 0 ? got : 0), "held\n");
    EXPECT_EQ(OpenPort(), nullptr);
    EXPECT_EQ(LastError(), KSD_ERR_ACCESS);

    close(toChild[1]);  // the holder ends and lets go
    int status = 0;
    waitpid(child, &status, 0);
    close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The port opens again once the holder has exited, so the refusal came from the hold and not
    // from the earlier failed open.
    EXPECT_NE(OpenPort(), nullptr) << std::hex << LastError();
}

TEST_F(KsdTest, ClosedAndMadeUpHandlesAreDead) {
    ASSERT_NE(OpenPort(), nullptr);
    KSDHANDLE closed = port;
    ASSERT_EQ(driver.Close(port), 1u);
    port = nullptr;
    int local = 0;
    // Three kinds of dead handle: one just closed, the address of a local that was never
    // registered, and null.
    for (KSDHANDLE dead : {closed, static_cast<KSDHANDLE>(&local), KSDHANDLE{nullptr}}) {
        char buffer[8];
        uint32_t count = 99;
        const auto expectDead = [&](uint32_t result, const char* what) {
            EXPECT_EQ(result, 0u) << what;
            EXPECT_EQ(LastError(), KSD_ERR_DEAD_HANDLE) << what;
            PlatformSetLastError(0);
        };
        expectDead(driver.SetBaudRate(dead, 9600), "SetBaudRate");
        expectDead(driver.Cleanup(dead), "Cleanup");
        expectDead(driver.PortInitialize(dead), "PortInitialize");
        expectDead(driver.Break(dead), "Break");
        expectDead(driver.Read(dead, buffer, sizeof buffer, 0, &count, 100), "Read");
        expectDead(driver.Read(dead, nullptr, 0, 0, &count, 100), "Read queued");
        expectDead(driver.Write(dead, "x", 1, &count, 100), "Write");
        expectDead(driver.Close(dead), "Close");
    }
}

// Both text calls share one rule: with a null buffer they return the full length whatever the
// limit is; with a buffer they copy at most limit characters and add a terminator.
TEST_F(KsdTest, DescriptorAndInformationFollowTheBufferRule) {
    const std::string information = "Communication port connection";
    struct {
        decltype(&KSDDescriptor) text;
        std::string expected;
    } texts[] = {{driver.Descriptor, "COM"}, {driver.Information, information}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.expected);
        EXPECT_EQ(t.text(nullptr, 0), t.expected.size());
        EXPECT_EQ(t.text(nullptr, 2), t.expected.size());
        for (uint32_t limit : {0u, 2u, static_cast<uint32_t>(t.expected.size()), 100u}) {
            char buffer[128];
            // Filling the buffer with '#' exposes any byte written beyond the terminator.
            std::memset(buffer, '#', sizeof buffer);
            const size_t copied = std::min<size_t>(limit, t.expected.size());
            EXPECT_EQ(t.text(buffer, limit), copied) << limit;
            EXPECT_EQ(std::string(buffer), t.expected.substr(0, copied)) << limit;
            // For limit 0 the terminator lands at buffer[0], so buffer[1] must still be '#'.
            EXPECT_EQ(buffer[copied + 1], '#') << "wrote past the terminator";
        }
    }
}

}  // namespace
