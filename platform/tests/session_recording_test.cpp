// Session recordings: the masking of secrets, the line texts, the header, and what a serial
// port writes into a recording while this process records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/serial.hpp"
#include "platform/session_recording.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace {

using platform::LineSettings;
using platform::Parity;
using platform::StopBits;

// One row per case: every chunk goes through the same mask in turn, so a prefix or a masked run
// that one chunk starts can go on in the next.
struct MaskRow {
    const char* name;
    // Each inner vector is handed to a single Hex call, just as one read or one write would hand
    // it over.
    std::vector<std::vector<uint8_t>> chunks;  // one transfer each
    // Lower-case hex bytes separated by spaces, with a masked byte shown as two stars.
    std::vector<std::string> expected;         // the bytes of each as recorded
    const char* why;
};

TEST(SecretMask, MasksTheBytesAfterThePrefixWhereverTransfersSplitThem) {
    const MaskRow rows[] = {
        {"whole",
         {{0x01, 0x00, 0x03, 0x07, 0x00, 0xA1, 0xB2, 0xC3}},
         {"01 00 03 07 00 ** ** **"},
         "one packet, one write"},
        {"split prefix",
         {{0x00, 0x05, 0x01, 0x00}, {0x03, 0x07, 0x00, 0xA1}, {0xB2, 0xC3, 0x44}},
         {"00 05 01 00", "03 07 00 **", "** ** 44"},
         "an echo read in pieces: the prefix and the secret span reads"},
        {"near miss",
         {{0x01, 0x00, 0x03, 0x08, 0x00, 0xA1, 0xB2, 0xC3}},
         {"01 00 03 08 00 a1 b2 c3"},
         "another command's packet stays readable"},
        {"restart inside",
         {{0x01, 0x01, 0x00, 0x03, 0x07, 0x00, 0xEE, 0xEE, 0xEE, 0x55}},
         {"01 01 00 03 07 00 ** ** ** 55"},
         "a prefix that starts on the byte that broke an earlier match"},
        {"twice",
         {{0x01, 0x00, 0x03, 0x07, 0x00, 0xA1, 0xB2, 0xC3, 0x01, 0x00, 0x03, 0x07, 0x00, 0x11, 0x22, 0x33}},
         {"01 00 03 07 00 ** ** ** 01 00 03 07 00 ** ** **"},
         "a second unlock in the same transfer"},
    };
    for (const MaskRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.why);
        // Five bytes of prefix followed by three masked bytes. The mask is built again for each
        // row, so no match a row leaves unfinished carries into the next. In "split prefix" the
        // prefix ends in the second chunk, so its last byte and the first two of the third chunk
        // are starred, and 0x44 falls past the three.
        platform::SecretMask mask({0x01, 0x00, 0x03, 0x07, 0x00}, 3);
        std::vector<std::string> got;
        // In "restart inside" the second 0x01 breaks a match that began one byte earlier and then
        // opens the match that succeeds.
        for (const auto& chunk : row.chunks) got.push_back(mask.Hex(chunk));
        EXPECT_EQ(got, row.expected);
    }
}

// Each text is the baud rate, then data bits, the parity letter and the stop bits. The first row
// shows the defaults when only the rate is set: 8 data bits, no parity, one stop bit.
TEST(SessionRecording, LineSettingsAsTheRecordingWritesThem) {
    const struct {
        LineSettings settings;
        const char* text;
    } rows[] = {
        {{.baudRate = 19200}, "19200 8N1"},
        {{.baudRate = 9600, .parity = Parity::Odd}, "9600 8O1"},
        {{.baudRate = 38400, .dataBits = 7, .parity = Parity::Even, .stopBits = StopBits::Two}, "38400 7E2"},
        {{.baudRate = 300, .dataBits = 5, .parity = Parity::Mark, .stopBits = StopBits::OneAndHalf}, "300 5M1.5"},
        {{.baudRate = 1200, .parity = Parity::Space}, "1200 8S1"},
    };
    for (const auto& row : rows) EXPECT_EQ(platform::LineSettingsText(row.settings), row.text);
}

TEST(SessionRecording, HeaderNamesTheProgramAndItsSettingsOneToALine) {
    const platform::RecordingHeader header{"porter", "1.2.3", {{"Commport.Port", "2"}, {"note", "two\nlines"}}};
    // The second argument turns into the date line and the third into the clock line. The value
    // holding a line break comes out on one line, with a space where the break was.
    EXPECT_EQ(platform::RecordingHeaderText(header, "2026-01-02T03:04:05Z", 777),
              "# organizer-link session recording 1\n"
              "program porter\n"
              "version 1.2.3\n"
              "date 2026-01-02T03:04:05Z\n"
              "setting Commport.Port 2\n"
              "setting note two lines\n"
              "clock 777\n")
        << "a line break in a value would start an event line of its own";
}

TEST(SessionRecording, StartingOnAFolderThatIsNotThereSaysWhichFileAndWhy) {
    platform::PrivateTempFolder folder;
    const std::string path = folder.Path() + "/missing/session.txt";
    // The recording variable is given no value, so the last check shows that the failed start did
    // not set it.
    platform_test::ScopedEnv variable(platform::kRecordingVariable, std::nullopt);
    std::string error;
    EXPECT_FALSE(platform::StartSessionRecording(path, {"porter", "1", {}}, &error));
    // rfind with a position of 0 only matches at the start, so this checks the path and the fixed
    // wording up to the bracket and leaves the reason inside the brackets free.
    EXPECT_EQ(error.rfind(path + ": the recording cannot be written (", 0), 0u) << error;
    EXPECT_EQ(std::getenv(platform::kRecordingVariable), nullptr) << "nothing is recorded after a failed start";
}

TEST(SessionRecording, NeverReplacesAFileThatIsNoRecording) {
    platform::PrivateTempFolder folder;
    platform_test::ScopedEnv variable(platform::kRecordingVariable, std::nullopt);
    // A file that exists but has other contents, which the first row must refuse to overwrite.
    const std::string data = folder.Path() + "/contacts.qdt";
    platform_test::WriteAll(data, "Velta QDT data");
    const std::string earlier = folder.Path() + "/earlier.txt";
    // This starts with the recording's own first header line, so the row for it expects to replace
    // it.
    platform_test::WriteAll(earlier, "# organizer-link session recording 1\nprogram porter\n");
    const struct {
        std::string path;
        std::string error;  // empty: the recording starts
        const char* why;
    } rows[] = {
        {data, data + ": the file exists and is not a session recording; it is left as it is.",
         "a mistyped name must not cost the file being loaded"},
        {"/dev/null", "/dev/null: not a regular file; a recording goes into a file of its own.",
         "a device or pipe is no place for it"},
        {folder.Path(), folder.Path() + ": not a regular file; a recording goes into a file of its own.", "a folder"},
        {earlier, "", "an earlier recording is replaced: the same command run again"},
        {folder.Path() + "/new.txt", "", "a new file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        std::string error;
        // A start is expected to succeed exactly when the row expects no error. On success the
        // error string must stay empty as well.
        EXPECT_EQ(platform::StartSessionRecording(row.path, {"porter", "1", {}}, &error), row.error.empty());
        EXPECT_EQ(error, row.error);
    }
    // Checked after all the rows, so none of the starts changed the refused file.
    EXPECT_EQ(platform_test::ReadAll(data), "Velta QDT data");
}

// A test clock that starts at 5000 ms, with the recording variable given no value for each test
// and a pseudo-terminal to serve as the far end.
class PortRecording : public testing::Test {
protected:
    void SetUp() override { platform::SetClock(&clock_); }
    void TearDown() override { platform::SetClock(nullptr); }

    // The event lines of the recording, without the header.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const std::string& line : platform_test::ReadLines(path_)) {
            // Event lines begin with the milliseconds since the start, while header lines begin
            // with '#' or a word. The cast keeps isdigit away from negative char values.
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
            events.push_back(line);
        }
        return events;
    }

    platform::ManualClock clock_{5000, 1};
    // Declared before path_, because members are built in declaration order and path_ reads the
    // folder's path.
    platform::PrivateTempFolder folder_;
    std::string path_ = folder_.Path() + "/session.txt";
    platform_test::ScopedEnv variable_{platform::kRecordingVariable, std::nullopt};
    platform::PseudoTerminal far_;
};

TEST_F(PortRecording, EachEventOfAPortInOrderWithItsTimeSinceTheStart) {
    std::string error;
    ASSERT_TRUE(platform::StartSessionRecording(path_, {"test", "1", {}}, &error)) << error;
    // The start was at 5000, so the port's first events come out at 40.
    clock_.SleepMs(40);
    {
        platform::SerialPort port;
        ASSERT_TRUE(port.Open(far_.DevicePath(), {.baudRate = 9600, .parity = Parity::Odd, .dtr = true, .rts = false}));
        ASSERT_TRUE(port.Purge(platform::Queues::Both));
        const uint8_t hello[] = {0x05, 0x41};
        ASSERT_TRUE(port.Write(hello, sizeof hello, platform::Deadline(100)).Complete());
        EXPECT_EQ(far_.Receive(2), "\x05\x41");
        // 40 plus 250 gives 290 for the events that follow.
        clock_.SleepMs(250);
        ASSERT_TRUE(far_.Send("\x06"));
        uint8_t reply[4] = {};
        ASSERT_EQ(port.Read(reply, sizeof reply, 1, platform::Deadline(1000)).bytes, 1u);
        // The new rate keeps the odd parity set at open, so the settings line reads 38400 8O1.
        ASSERT_TRUE(port.SetBaudRate(38400));
    }
    const std::string device = far_.DevicePath();
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"40 open " + device, "40 settings 9600 8O1", "40 modem DTR=1 RTS=0", "40 purge",
                                        "40 > 05 41", "290 < 06", "290 settings 38400 8O1", "290 close"}));
}

TEST_F(PortRecording, NothingIsWrittenWhenThisProcessDoesNotRecord) {
    // An empty file is made, and StartSessionRecording is never called. The file must still be
    // empty after a port has opened, written and closed.
    platform_test::WriteAll(path_, "");
    platform::SerialPort port;
    ASSERT_TRUE(port.Open(far_.DevicePath(), LineSettings{}));
    const uint8_t byte = 0x55;
    ASSERT_TRUE(port.Write(&byte, 1, platform::Deadline(100)).Complete());
    port.Close();
    EXPECT_EQ(platform_test::ReadAll(path_), "");
}

TEST_F(PortRecording, TheBytesAfterASecretsPrefixAreStarsInBothDirections) {
    std::string error;
    ASSERT_TRUE(platform::StartSessionRecording(path_, {"test", "1", {}}, &error)) << error;
    platform::SerialPort port;
    ASSERT_TRUE(port.Open(far_.DevicePath(), LineSettings{}));
    const uint8_t prefix[] = {0xAA, 0xBB};
    // After the bytes aa bb, the next two bytes in either direction are shown as stars.
    port.MaskInRecording(prefix, 2);
    const uint8_t sent[] = {0xAA, 0xBB, 0x31, 0x32, 0x33};
    ASSERT_TRUE(port.Write(sent, sizeof sent, platform::Deadline(100)).Complete());
    ASSERT_TRUE(far_.Send("\xAA\xBB\x31\x32"));  // the cable's echo
    uint8_t echo[4] = {};
    ASSERT_EQ(port.Read(echo, sizeof echo, 4, platform::Deadline(1000)).bytes, 4u);
    const std::vector<std::string> events = Events();
    ASSERT_GE(events.size(), 5u);
    // Events 0 to 2 come from the open. The write follows without the clock moving, so its time is
    // 0, and the 0x33 past the two masked bytes stays readable.
    EXPECT_EQ(events[3], "0 > aa bb ** ** 33");
    // Only the text after the first space is compared, so the time at which the read's event was
    // stamped does not matter.
    EXPECT_EQ(events[4].substr(events[4].find(' ') + 1), "< aa bb ** **");
}

}  // namespace
