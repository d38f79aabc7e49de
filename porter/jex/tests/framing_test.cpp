// The port's framings on a scripted line: blocks, checksums, numbering, the ENQ/SYN/ACK
// handshake with its retries, the infrared replies, time-outs on the replaceable clock,
// Cancel during a wait, and the identification probe.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "../../tests/shell_fixture.hpp"
#include "jex_test/line_peer.hpp"
#include "platform/clock.hpp"
#include "platform_test/time_scale.hpp"
#include "jex_test/sim_port.hpp"

namespace {

using namespace jex;
using namespace jex_test;

// Deterministic data that is not a plain 256-byte repeat, because the i / 256 term shifts the
// sequence at each 256 bytes. Byte 0 is 0 and byte 256 is (1792 + 1) & 0xFF = 1, so a misplaced
// run shows up.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// A port open on the scripted line, with a batch user interface.
class PortOnLine : public ::testing::Test {
protected:
    // The script goes to the shell fixture. CancelOnLine passes one that triggers Cancel.
    explicit PortOnLine(const std::string& script = "") : shell_(script) {}
    // Opens the main form before the port, as every open in this file does.
    void Open(int mode) {
        shell_.OpenMainForm();
        ASSERT_TRUE(port_.OpenForJex(1, mode, "Downloader"));
    }
    // Installs a fixture-owned manual clock globally; TearDown removes it. The grace is 0 where
    // tests bound elapsed time tightly, and 250 where a peer's late answer must not be overtaken.
    void UseManualClock(int graceMs = 5) {
        clock_ = std::make_unique<platform::ManualClock>(1000, graceMs);
        platform::SetClock(clock_.get());
    }
    // For a docking test whose peer answers at once and whose seconds go to the port's pauses
    // and time-outs: they pass faster while the peer keeps its real waits, with the time to
    // answer that the tests' scale leaves.
    void UseShortenedTime() { time_.emplace(platform_test::kTestTimeScale); }
    // Closes the port while the test's clock and time scale are still in place, then restores
    // them. The global clock is cleared before the fixture destroys clock_, so it never points at
    // a destroyed clock.
    void TearDown() override {
        port_.Close();
        port_.DestroyProgress();
        time_.reset();
        platform::SetClock(nullptr);
    }
    // Reads whichever clock is installed, so after UseManualClock the readings come from that
    // clock.
    uint32_t Now() { return platform::TickMs(); }
    // Collects the transcript lines containing " message ", the user-facing messages the tests
    // count.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const std::string& line : shell_.Transcript())
            if (line.find(" message ") != std::string::npos) out.push_back(line);
        return out;
    }

    // Declaration order matters: shell_ must be built before port_, which takes shell_'s user
    // interface.
    LinePeer peer_;
    porter_test::ShellFixture shell_;
    CJexPort port_{shell_.Ui()};
    std::unique_ptr<platform::ManualClock> clock_;
    std::optional<platform_test::ScopedTimeScale> time_;
};

TEST(DataBlocks, LayoutAndChecksum) {
    std::string block = DataBlock(0x0102, "\x01\xFF\x10");
    EXPECT_EQ(block, std::string("\0\0\0\0\0\x96\x81\x10\x02\x01\x01\x40\xFE\x03\x00\x01\xFF\x10\x10\x01", 20));
    EXPECT_EQ(ControlFrame(kAck), std::string("\0\0\0\0\0\x96\x82\x06", 8));
    EXPECT_EQ(Checksum16(std::string(300, '\xFF')), (300 * 255) & 0xFFFF) << "the sum wraps at 16 bits";
}

TEST_F(PortOnLine, DockingMessageGoesOutInNumberedBlocks) {
    UseShortenedTime();
    Open(kDocking);
    // Three exchanges: the port calls with ENQ, the peer answers SYN, takes a block and
    // acknowledges it. The 4096-byte message makes two blocks of 2048, and the empty message makes
    // the third.
    peer_.Run({AwaitControl(kEnq), SendControl(kSyn), AwaitBlock(), SendControl(kAck), AwaitControl(kEnq),
               SendControl(kSyn), AwaitBlock(), SendControl(kAck), AwaitControl(kEnq), SendControl(kSyn), AwaitBlock(),
               SendControl(kAck)});
    const std::string message = Pattern(4096);
    // 60000 is the command's time-out in milliseconds.
    ASSERT_TRUE(port_.Session().SendMessage(message, 60000, false));
    ASSERT_TRUE(port_.Session().SendMessage("", 60000, false));
    ASSERT_TRUE(peer_.Join());
    std::vector<Unit> blocks;
    for (const Unit& u : peer_.Units())
        if (!u.control) blocks.push_back(u);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].number, 1);
    EXPECT_EQ(blocks[0].data, message.substr(0, 2048));
    EXPECT_EQ(blocks[1].number, kLastBlock) << "a block of exactly 2048 that completes the message is the last";
    EXPECT_EQ(blocks[1].data, message.substr(2048));
    EXPECT_EQ(blocks[2].number, kLastBlock) << "an empty message is one empty last block";
    EXPECT_TRUE(blocks[2].data.empty());
    for (const Unit& b : blocks) EXPECT_TRUE(b.checksumOk);
}

TEST_F(PortOnLine, BlockNotAcknowledgedIsSentAgainInTheSecondWindow) {
    UseShortenedTime();
    Open(kDocking);
    // The peer answers the first ENQ with two stray bytes instead of SYN, so the port calls again.
    // The block then gets code 0x15 instead of ACK and is sent again after a fresh ENQ and SYN, so
    // two blocks reach the peer.
    peer_.Run({AwaitControl(kEnq), Send("\xFF\x13"), AwaitControl(kEnq), SendControl(kSyn), AwaitBlock(),
               SendControl(0x15), AwaitControl(kEnq), SendControl(kSyn), AwaitBlock(), SendControl(kAck)});
    ASSERT_TRUE(port_.Session().SendMessage("hello", 60000, false));
    ASSERT_TRUE(peer_.Join());
    int blocks = 0;
    for (const Unit& u : peer_.Units()) blocks += u.control ? 0 : 1;
    EXPECT_EQ(blocks, 2);
}

TEST_F(PortOnLine, BlockRefusedInBothWindowsFailsAfterTheSecondWindow) {
    // The peer answers every wait here, so a long grace costs nothing; a short one let the
    // clock run past a loaded runner's late SYN and the port call again.
    UseManualClock(250);
    Open(kDocking);
    peer_.Run({AwaitControl(kEnq), SendControl(kSyn), AwaitBlock(), SendControl(0x15), AwaitControl(kEnq),
               SendControl(kSyn), AwaitBlock(), SendControl(0x15)});
    // Measured on the manual clock installed above.
    const uint32_t start = Now();
    EXPECT_FALSE(port_.Session().SendMessage("x", 60000, false));
    EXPECT_TRUE(peer_.Join());
    // Each of the two refusals ends its attempt, so the total stays below 10 s on the clock.
    EXPECT_LT(Now() - start, 10000u) << "each refusal ends its attempt at once";
    // An organizer's refusal sets no error code; only the false return tells of it.
    EXPECT_EQ(port_.ErrorCode(), kErrorNone);
}

TEST_F(PortOnLine, SilentOrganizerEndsTheSendAfterBothWindows) {
    UseManualClock(0);
    Open(kDocking);
    const uint32_t start = Now();
    // With a command time-out of 0, only the port's own windows bound the send: together at least
    // 370 s, with less than 375 s allowed.
    EXPECT_FALSE(port_.Session().SendMessage("x", 0, false));
    const uint32_t waited = Now() - start;
    EXPECT_GE(waited, 370000u);
    EXPECT_LT(waited, 375000u);
}

// A command's own time-out bounds its blocks too: a silent organizer fails the send and the
// receive after 60 s, not after the six-minute window.
TEST_F(PortOnLine, SilentOrganizerEndsACommandAtItsTimeOut) {
    UseManualClock(0);
    Open(kDocking);
    uint32_t start = Now();
    EXPECT_FALSE(port_.Session().SendMessage("WSYS MEM", 60000, false));
    // The 62000 upper bound allows 2 s past the command's time-out; the receive below is bounded
    // alike.
    EXPECT_GE(Now() - start, 60000u);
    EXPECT_LT(Now() - start, 62000u);
    std::string reply;
    start = Now();
    EXPECT_FALSE(port_.Session().ReceiveReply(reply, 128, 60000, false, false));
    EXPECT_GE(Now() - start, 60000u);
    EXPECT_LT(Now() - start, 62000u);
}

TEST_F(PortOnLine, DockingReplyIsAcknowledgedBlockByBlock) {
    UseShortenedTime();
    Open(kDocking);
    const std::string reply = Pattern(2100);
    // The two noise bytes before the peer's ENQ must be skipped. Each block is acknowledged before
    // the peer calls again. The 2100 bytes split into 2048 in block 1 and the remaining 52 in the
    // last block.
    peer_.Run({Send("\x41\x42"), SendControl(kEnq), AwaitControl(kSyn), Send(DataBlock(1, reply.substr(0, 2048))),
               AwaitControl(kAck), SendControl(kEnq), AwaitControl(kSyn),
               Send(DataBlock(kLastBlock, reply.substr(2048))), AwaitControl(kAck)});
    std::string got;
    // Capacity 4096 leaves room for all 2100 bytes.
    ASSERT_TRUE(port_.Session().ReceiveReply(got, 4096, 60000, false, false));
    EXPECT_EQ(got, reply);
    EXPECT_TRUE(peer_.Join());
}

// A first block the port must not take: no ACK for it, and the block of the second attempt
// is the reply.
struct BadBlockRow {
    const char* name;
    std::string first;
    const char* why;
};

void PrintTo(const BadBlockRow& row, std::ostream* out) {
    *out << row.name;
}

// Combines the port fixture with a row parameter.
class BadBlockOnLine : public PortOnLine, public ::testing::WithParamInterface<BadBlockRow> {};

TEST_P(BadBlockOnLine, IsNotAcknowledgedAndTheSecondAttemptDelivers) {
    const BadBlockRow& row = GetParam();
    SCOPED_TRACE(row.why);
    UseShortenedTime();
    Open(kDocking);
    // After the bad block the peer calls again and waits for SYN. Had the port acknowledged the
    // bad block, the ACK would arrive where SYN is awaited and Join would fail.
    peer_.Run({SendControl(kEnq), AwaitControl(kSyn), Send(row.first), SendControl(kEnq), AwaitControl(kSyn),
               Send(DataBlock(kLastBlock, "last")), AwaitControl(kAck)});
    std::string got;
    ASSERT_TRUE(port_.Session().ReceiveReply(got, 128, 60000, false, false));
    EXPECT_EQ(got, "last") << "block 0xFFFF is taken at any point";
    EXPECT_TRUE(peer_.Join()) << "no ACK for the bad block: the next frame from the port was SYN";
}

// Flips the low bit of the last byte, the checksum's high byte: "abc" sums to 0x126, sent as 26
// 01, so the block ends in 26 00.
std::string BadChecksumBlock() {
    std::string block = DataBlock(1, "abc");
    block[block.size() - 1] ^= 0x01;
    return block;
}

// A block head that announces 2049 data bytes.
std::string OverlongBlock() {
    // The 13-byte head of an empty block 1, then the length 01 08, which is 0x0801 = 2049, with no
    // data after it.
    return DataBlock(1, "").substr(0, 13) + std::string("\x01\x08", 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadBlockOnLine,
                         ::testing::Values(BadBlockRow{"Misnumbered", DataBlock(2, "two"), "block 2 where 1 belongs"},
                                           BadBlockRow{"Overlong", OverlongBlock(),
                                                       "more than 2048 data bytes announced: refused before its data"},
                                           BadBlockRow{"BadChecksum", BadChecksumBlock(), "wrong checksum"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortOnLine, ReplyLongerThanItsBufferFails) {
    Open(kDocking);
    // Each 100-byte block fits the 128-byte buffer alone, so the first is acknowledged; together
    // the 200 bytes overflow it.
    peer_.Run({SendControl(kEnq), AwaitControl(kSyn), Send(DataBlock(1, Pattern(100))), AwaitControl(kAck),
               SendControl(kEnq), AwaitControl(kSyn), Send(DataBlock(kLastBlock, Pattern(100)))});
    // Starts non-empty to show that a failed receive empties the output.
    std::string got = "stale";
    EXPECT_FALSE(port_.Session().ReceiveReply(got, 128, 60000, false, false));
    EXPECT_TRUE(got.empty());
    // The script ends once the last block is sent, and Join's result is not checked.
    peer_.Join();
}

TEST_F(PortOnLine, InfraredReplies) {
    Open(kInfrared);
    struct Case {
        std::string frames;
        bool flagEnded;
        size_t capacity;
        bool ok;
        size_t length;
        const char* why;
    } cases[] = {
        {std::string("\x7E\0", 2) + Pattern(0x7E) + std::string("\x7E\0", 2) + Pattern(0x7E) +
             std::string("\x03\0abc", 5),
         false, 512, true, 255, "length-ended: 0x7E frames continue, a shorter one ends"},
        {std::string("\x00\x00", 2), false, 128, true, 0, "length-ended: an empty frame ends with no data"},
        {std::string("\x01\x00O\x7E\x00", 5) + Pattern(0x7E) + std::string("\x01\x80K", 3), true, 512, true, 128,
         "flag-ended: the flag ends, 0x7E means nothing"},
        {std::string("\x00\x80", 2), true, 128, true, 0, "flag-ended: an empty last frame"},
        {std::string("\x04\x80OKOK", 6), true, 4, true, 4, "flag-ended reply exactly at its capacity"},
        {std::string("\x04\x00OKOK", 6), false, 4, false, 0, "length-ended reply exactly at its capacity"},
        {std::string("\x05\x80OKOKO", 7), true, 4, false, 0, "reply longer than its buffer"},
        {std::string("\xFF\x55\xAA\x13", 4) + std::string(300, 'g'), false, 128, false, 0, "garbage before a frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Purging first drops whatever the previous case left unread, such as the rest of the
        // garbage case's 300 bytes.
        port_.Session().Line().Purge(platform::Queues::Input);
        ASSERT_TRUE(peer_.SendNow(c.frames));
        std::string got;
        // The last argument selects flag-ended framing over length-ended; 2000 ms is the time-out.
        EXPECT_EQ(port_.Session().ReceiveReply(got, c.capacity, 2000, false, c.flagEnded), c.ok);
        EXPECT_EQ(got.size(), c.length);
        platform::SleepMs(50);
    }
}

TEST_F(PortOnLine, InfraredEofEndedReplies) {
    Open(kInfrared);
    std::string got;
    ASSERT_TRUE(peer_.SendNow("OKNG"));
    // Stop count 2 splits "OKNG" into two replies, with "NG" staying queued for the second call.
    ASSERT_TRUE(port_.Session().ReceiveUntilEof(got, 128, 2, 2000));
    EXPECT_EQ(got, "OK");
    ASSERT_TRUE(port_.Session().ReceiveUntilEof(got, 128, 2, 2000)) << "the rest stays for the next reply";
    EXPECT_EQ(got, "NG");
    ASSERT_TRUE(
        peer_.SendNow("abc\x1A"
                      "def"));
    // The end-of-file byte stays in the reply, while "def" after it stays queued until the purge
    // below.
    ASSERT_TRUE(port_.Session().ReceiveUntilEof(got, 128, 100, 2000));
    EXPECT_EQ(got, "abc\x1A");
    port_.Session().Line().Purge(platform::Queues::Input);
    ASSERT_TRUE(peer_.SendNow("abcdef"));
    // "abcd" fills capacity 4 before a stop count of 100 or an end-of-file byte is reached.
    EXPECT_FALSE(port_.Session().ReceiveUntilEof(got, 4, 100, 2000)) << "capacity reached before the end";
}

TEST_F(PortOnLine, InfraredSendIsRaw) {
    Open(kInfrared);
    const std::string message = Pattern(1300);
    peer_.Run({AwaitBytes(1300)});
    ASSERT_TRUE(port_.Session().SendMessage(message, 60000, false));
    ASSERT_TRUE(peer_.Join());
    // Infrared sends the message as it is: the peer receives exactly its 1300 bytes, with no head,
    // length or checksum.
    EXPECT_EQ(peer_.Raw(), message);
}

TEST_F(PortOnLine, TimeOutsRunOnTheReplaceableClock) {
    UseManualClock(0);
    Open(kInfrared);
    std::string got;
    uint32_t start = Now();
    // No peer answers, so the wait runs its full 60000 ms, measured within 200 ms on the manual
    // clock.
    EXPECT_FALSE(port_.Session().ReceiveReply(got, 128, 60000, false, false));
    EXPECT_GE(Now() - start, 60000u);
    EXPECT_LT(Now() - start, 60200u);
    start = Now();
    // A negative result means no control code came within the 1000 ms.
    EXPECT_LT(port_.Session().ReceiveControl(1000), 0);
    EXPECT_GE(Now() - start, 1000u);
    EXPECT_LT(Now() - start, 1200u);
}

TEST_F(PortOnLine, DeadlinesRunOnTheReplaceableClock) {
    UseManualClock(0);
    // kNoTimeLimit gives a deadline that never expires, even a million milliseconds later.
    const platform::Deadline unlimited = DeadlineIn(kNoTimeLimit);
    const platform::Deadline soon = DeadlineIn(100);
    EXPECT_FALSE(port_.Session().Expired(unlimited)) << "no limit";
    EXPECT_FALSE(port_.Session().Expired(soon));
    // At 99 of 100 ms the deadline has not passed; the 100th millisecond makes it expire.
    clock_->Advance(99);
    EXPECT_FALSE(port_.Session().Expired(soon));
    clock_->Advance(1);
    EXPECT_TRUE(port_.Session().Expired(soon)) << "a deadline passes after its milliseconds on the clock";
    clock_->Advance(1000000);
    EXPECT_FALSE(port_.Session().Expired(unlimited)) << "no limit, however long";
}

TEST_F(PortOnLine, HangUpEndsTheWaitAtOnce) {
    Open(kDocking);
    // Closing the peer's pty master hangs up the line. The wait must end at once and LineBroken
    // must report it, far short of the 60-s time-out, measured on the real steady clock.
    peer_.Pty().CloseMaster();
    const auto start = std::chrono::steady_clock::now();
    std::string got;
    EXPECT_FALSE(port_.Session().ReceiveReply(got, 128, 60000, false, false));
    EXPECT_TRUE(port_.LineBroken());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

class CancelOnLine : public PortOnLine {
protected:
    // The shell script makes the progress window report Cancel after three pumps.
    CancelOnLine() : PortOnLine("progress cancel after=3\n") {}
};

TEST_F(CancelOnLine, CancelEndsAWaitPromptlyWithoutAMessage) {
    Open(kDocking);
    const auto start = std::chrono::steady_clock::now();
    // No peer answers, so only the Cancel can end the wait. The error code tells the cancel apart,
    // and no message is shown.
    EXPECT_FALSE(port_.ReceiveStartBlock());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(port_.ErrorCode(), kErrorCancelled);
    // Three pumps pass before the Cancel: at most 100 ms each, then at most one more slice.
    EXPECT_LT(waited, std::chrono::milliseconds(3 * 100 + 200));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PortOnLine, FailedCommandReportsComPortErrorOnce) {
    UseManualClock(0);
    Open(kInfrared);
    // With no organizer on the infrared line Reset fails. Exactly one "COM port error" message
    // appears, owned by the progress window.
    EXPECT_FALSE(port_.Reset());
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("COM port error"), std::string::npos);
    EXPECT_NE(messages[0].find("owner=progress"), std::string::npos);
}

// The docking probe listens for the organizer's ENQ frame and keeps it for the first exchange.
struct ProbeRow {
    // The bytes the peer sends once the port is open, and whether the probe must find the
    // organizer.
    const char* name;
    std::string bytes;
    bool found;
    const char* why;
};

void PrintTo(const ProbeRow& row, std::ostream* out) {
    *out << row.name;
}

class DockingProbe : public PortOnLine, public ::testing::WithParamInterface<ProbeRow> {};

TEST_P(DockingProbe, FindsTheOrganizerOrClosesThePort) {
    const ProbeRow& row = GetParam();
    SCOPED_TRACE(row.why);
    UseManualClock(5);
    shell_.OpenMainForm();
    // The probe opens the port itself, which purges what came before: send after opening.
    const bool found = [&] {
        if (!port_.OpenForJex(1, kDocking, "Downloader")) return false;
        if (!row.bytes.empty()) peer_.SendNow(row.bytes);
        // The probe waits 5000 ms on the manual clock; the Silence row lets that run out.
        return port_.ProbeJex(1, kDocking, 5000, "Downloader");
    }();
    EXPECT_EQ(found, row.found);
    EXPECT_EQ(port_.IsOpen(), row.found) << "a failed probe closes the port";
    // After a successful probe, the ENQ frame is handed back in its short form: one zero, the mark
    // 0x96, 0x82 and the code 05. This holds even when the peer sent two zeros.
    if (found) {
        uint8_t b[4];
        for (uint8_t& x : b) ASSERT_TRUE(port_.Session().Line().NextByte(x, DeadlineIn(kNoTimeLimit)));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string("\x00\x96\x82\x05", 4))
            << "the ENQ frame is put back for the first exchange";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DockingProbe,
                         ::testing::Values(ProbeRow{"StrayByte", std::string("\x41\x00\x00\x96\x82\x05", 6), true,
                                                    "a stray byte before the first zero is skipped"},
                                           ProbeRow{"OutOfSequence", std::string("\x00\x96\x00\x82", 4), false,
                                                    "a byte out of sequence ends the attempt"},
                                           ProbeRow{"Silence", "", false, "silence until the time-out"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortOnLine, InfraredProbeWithoutAnyByteShowsCouldNotConnect) {
    UseManualClock(0);
    shell_.OpenMainForm();
    const uint32_t start = Now();
    // Given a 1000-ms time-out, the probe still waits at least 10000 ms. It then closes the port
    // and shows one message.
    EXPECT_FALSE(port_.ProbeJex(1, kInfrared, 1000, "Downloader"));
    EXPECT_GE(Now() - start, 10000u) << "infrared waits 10 s whatever the JEX time-out";
    EXPECT_FALSE(port_.IsOpen());
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Could not connect"), std::string::npos);
}

TEST_F(PortOnLine, MissingPortIsReportedWithItsName) {
    shell_.OpenMainForm();
    // COM7_DEVICE points port 7 at a path that does not exist, so both kinds of open fail, and
    // each names the port. Port 1, the scripted line, still opens and clears the error code.
    platform_test::ScopedEnv missing("COM7_DEVICE", "/nonexistent/tty");
    EXPECT_FALSE(port_.OpenForJex(7, kDocking, "Downloader"));
    EXPECT_EQ(port_.ErrorCode(), kErrorOpenFailed);
    EXPECT_FALSE(port_.OpenForTest(7));
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("COM7 is not available !"), std::string::npos);
    EXPECT_NE(messages[1].find("COM7 is not available !"), std::string::npos) << "an open to test reports alike";
    EXPECT_TRUE(port_.OpenForTest(1)) << "the line's own port";
    EXPECT_EQ(port_.ErrorCode(), kErrorNone);
}

}  // namespace
