// A serial port on a pseudo-terminal: opening, exclusivity, settings as the far side sees
// them, transfers and waits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace {

using platform::OpenError;
using platform::OpenFailure;
using platform::SerialPort;

// Each test starts with a pseudo-terminal and this port already open on its device; failure holds
// the reason for the last failed open.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.Valid());
        ASSERT_TRUE(port.Open(line.DevicePath(), &failure)) << failure.message;
    }

    // Members are destroyed in reverse order, so the port is closed before the pseudo-terminal
    // goes away.
    platform::PseudoTerminal line;
    SerialPort port;
    OpenFailure failure;
};

TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed) {
    EXPECT_EQ(port.Device(), line.DevicePath());
    SerialPort second;
    // The fixture's port holds the device exclusively, so a second open fails as InUse, and its
    // message names the device.
    EXPECT_FALSE(second.Open(line.DevicePath(), &failure));
    EXPECT_EQ(failure.error, OpenError::InUse);
    EXPECT_NE(failure.message.find(line.DevicePath()), std::string::npos);
    // TestPort also reports the held device as unavailable.
    EXPECT_FALSE(platform::TestPort(line.DevicePath()));

    // Moving hands over the open device and its claim, and leaves the moved-from port closed.
    SerialPort moved(std::move(port));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    // Only after the close do both TestPort and a new open succeed again.
    EXPECT_TRUE(platform::TestPort(line.DevicePath(), &failure)) << failure.message;
    EXPECT_TRUE(second.Open(line.DevicePath(), &failure)) << failure.message;
}

TEST_F(SerialPortTest, OpenFailuresAreSorted) {
    platform::PrivateTempFolder scratch;
    ASSERT_TRUE(scratch.Valid());
    const std::string plain = scratch.FilePath("plain");
    platform_test::WriteAll(plain, "x");
    // COM7 resolves through its variable to a path that does not exist, so it fails as NotFound,
    // just as the bare path does; LPT1 is no COM name and fails the same way, while an ordinary
    // file exists but is no serial device.
    platform_test::ScopedEnv com7("COM7_DEVICE", scratch.FilePath("missing"));
    const struct {
        std::string name;
        OpenError error;
    } cases[] = {
        {"COM7", OpenError::NotFound},
        {scratch.FilePath("missing"), OpenError::NotFound},
        {"LPT1", OpenError::NotFound},
        {plain, OpenError::NotSerial},
    };
    for (const auto& c : cases) {
        SerialPort other;
        EXPECT_FALSE(other.Open(c.name, &failure)) << c.name;
        EXPECT_EQ(failure.error, c.error) << c.name;
        EXPECT_FALSE(failure.message.empty());
    }
}

// Opens a device as an unprivileged user: in a child that drops to "nobody" when this test
// runs as root (permissions and TIOCEXCL do not bind root), else right here.
OpenFailure OpenUnprivileged(const std::string& device) {
    // Without root the open is tried right here; a successful open clears result, so callers read
    // success as OpenError::None.
    OpenFailure result;
    if (geteuid() != 0) {
        SerialPort other;
        if (other.Open(device, &result)) result = {};
        return result;
    }
    // As root, the open runs in a forked child that drops its group and user and reports back
    // through the pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {OpenError::Other, "pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // X marks a failed drop; otherwise the reply is 0 for success, or the error's number
        // followed by its message.
        std::string said = "X";
        // The group must be changed first, because once setuid has left root, setgid is no longer
        // allowed.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            SerialPort other;
            OpenFailure failure;
            said =
                other.Open(device, &failure) ? "0" : std::to_string(static_cast<int>(failure.error)) + failure.message;
        }
        (void)!write(pipeFds[1], said.data(), said.size());
        // _exit leaves the child without running the parent's atexit handlers or flushing its
        // copied stdio buffers.
        _exit(0);
    }
    // The parent's write end must be closed, or the read below would never see end of file.
    close(pipeFds[1]);
    std::string said;
    char buffer[512];
    // Reads until end of file, which comes once the child has exited and its write end is closed.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    if (said.empty() || said[0] == 'X') return {OpenError::Other, "could not drop privileges"};
    // Only the first character carries the error's number, so each OpenError value sent this way
    // must be a single digit.
    result.error = static_cast<OpenError>(said[0] - '0');
    result.message = said.substr(1);
    return result;
}

TEST_F(SerialPortTest, PermissionErrorNamesDeviceGroupAndFix) {
    port.Close();
    // Mode 0 on the device refuses the unprivileged open; the message must name the device, give
    // the usermod command and say to log in again.
    ASSERT_EQ(chmod(line.DevicePath().c_str(), 0), 0);
    const OpenFailure denied = OpenUnprivileged(line.DevicePath());
    EXPECT_EQ(denied.error, OpenError::PermissionDenied) << denied.message;
    EXPECT_NE(denied.message.find(line.DevicePath()), std::string::npos);
    EXPECT_NE(denied.message.find("usermod -a -G"), std::string::npos);
    EXPECT_NE(denied.message.find("log in again"), std::string::npos);
}

// A device of root alone: joining group root is no fix, a udev rule is.
TEST_F(SerialPortTest, RootOnlyDeviceSuggestsAUdevRule) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the device to root";
    port.Close();
    // With owner and group root and mode 0600, joining the device's group would not help, so the
    // message must not suggest usermod for group root.
    ASSERT_EQ(chown(line.DevicePath().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(line.DevicePath().c_str(), 0600), 0);
    const OpenFailure denied = OpenUnprivileged(line.DevicePath());
    EXPECT_EQ(denied.error, OpenError::PermissionDenied) << denied.message;
    EXPECT_NE(denied.message.find("belongs to root alone"), std::string::npos) << denied.message;
    EXPECT_NE(denied.message.find("udev rule"), std::string::npos);
    EXPECT_EQ(denied.message.find("usermod -a -G root"), std::string::npos);
}

TEST_F(SerialPortTest, ExclusivityEndsWithTheClose) {
    // Mode 0666 lets the unprivileged open reach the device, so only the exclusive claim can
    // refuse it.
    ASSERT_EQ(chmod(line.DevicePath().c_str(), 0666), 0);
    EXPECT_EQ(OpenUnprivileged(line.DevicePath()).error, OpenError::InUse);
    // The far side keeps the tty open, so a claim left on it would outlive this close.
    port.Close();
    const OpenFailure after = OpenUnprivileged(line.DevicePath());
    EXPECT_EQ(after.error, OpenError::None) << after.message;
}

TEST_F(SerialPortTest, SettingsReachTheLine) {
    // Each case gives settings plus the parity-check and stop-bit flags the far side must report;
    // OneAndHalf shows as two stop bits.
    const struct {
        platform::LineSettings settings;
        bool parityChecking;
        bool twoStopBits;
    } cases[] = {
        {{9600, 8, platform::Parity::Odd, platform::StopBits::One, true, true}, true, false},
        {{14400, 8, platform::Parity::None, platform::StopBits::Two, false, true}, false, true},
        {{256000, 7, platform::Parity::Space, platform::StopBits::OneAndHalf, true, false}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.baudRate);
        ASSERT_TRUE(port.Configure(c.settings));
        // line.Line() reads the settings back from the far side of the pseudo-terminal.
        const auto report = line.Line();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->baudRate, c.settings.baudRate);
        EXPECT_EQ(report->parityChecking, c.parityChecking);
        EXPECT_EQ(report->twoStopBits, c.twoStopBits);
        EXPECT_TRUE(report->raw);
        EXPECT_FALSE(report->flowControl);
        EXPECT_TRUE(report->readNeverBlocks);
    }
    ASSERT_TRUE(port.SetBaudRate(57600));
    EXPECT_EQ(line.Line()->baudRate, 57600u);
    EXPECT_FALSE(port.SetBaudRate(0));
    EXPECT_TRUE(port.SetModemLines(false, false));  // no modem lines here: not a failure
    // Only the data bits differ from the defaults, and 4 is outside the 5 to 8 that the round-trip
    // test covers, so Configure fails.
    platform::LineSettings fourBits;
    fourBits.dataBits = 4;
    EXPECT_FALSE(port.Configure(fourBits));
}

// Opening with settings is one step: the settings are on the line when it returns, and a
// port whose settings fail is not left open (or claimed) behind the failure.
TEST_F(SerialPortTest, OpenWithSettingsConfiguresOrClosesAgain) {
    port.Close();
    SerialPort configured;
    // The designated initialiser sets one field and leaves the rest at their defaults.
    ASSERT_TRUE(configured.Open(line.DevicePath(), platform::LineSettings{.baudRate = 9600}, &failure))
        << failure.message;
    EXPECT_EQ(line.Line()->baudRate, 9600u);
    configured.Close();

    SerialPort refused;
    // Four data bits make the settings step fail after the device has opened; the port must end
    // closed, with the failure counted as Other and the device named.
    EXPECT_FALSE(refused.Open(line.DevicePath(), platform::LineSettings{.dataBits = 4}, &failure));
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(failure.error, OpenError::Other);
    EXPECT_NE(failure.message.find(line.DevicePath()), std::string::npos) << failure.message;
    // Had the refused open kept its exclusive claim, this reopen would fail as InUse.
    EXPECT_TRUE(port.Open(line.DevicePath(), &failure)) << "the refused open left the port claimed";
}

TEST_F(SerialPortTest, BytesQueuesAndPurges) {
    // All transfers below run on default settings.
    ASSERT_TRUE(port.Configure({}));
    char buffer[16];
    const platform::Deadline soon(2000);
    // With 0 as the third argument and nothing sent, the read returns no bytes.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 0, soon).bytes, 0u);
    EXPECT_EQ(port.InputQueued(), 0);

    ASSERT_TRUE(line.Send("abc"));
    // Asking for 3 bytes with a 16-byte buffer completes once the three sent bytes arrive.
    const platform::TransferResult read = port.Read(buffer, sizeof buffer, 3, soon);
    ASSERT_TRUE(read.Complete());
    ASSERT_EQ(read.bytes, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");

    ASSERT_TRUE(line.Send("stale"));
    while (port.InputQueued() < 5) ASSERT_TRUE(port.AwaitInput(soon).Complete());
    // Purging the input queue drops the stale bytes unread.
    ASSERT_TRUE(port.Purge(platform::Queues::Input));
    EXPECT_EQ(port.InputQueued(), 0);

    // The data holds a carriage return, a line feed and a zero byte; receiving them unchanged
    // shows that output passes raw, with no translation.
    EXPECT_TRUE(port.Write("\r\n\0x", 4, soon).Complete());
    EXPECT_EQ(line.Receive(4), std::string("\r\n\0x", 4));
    // Once the far side has received all four bytes, nothing is left in the output queue, and
    // Drain completes.
    EXPECT_EQ(port.OutputQueued(), 0);
    EXPECT_TRUE(port.Drain(soon).Complete());
}

}  // namespace
