// Exchanges against a scripted organizer: handshake, echo, busy replies, time-outs, cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

#include "fake_driver.hpp"
#include "ksrv.h"
#include "platform/clock.hpp"
#include "platform/lasterror.hpp"
#include "platform/shield.hpp"
#include "rv_link_timings.hpp"

using ksrvtest::Answer;
using ksrvtest::Bytes;
using ksrvtest::Info;
using ksrvtest::MakePacket;

namespace {

// Joins the parts in order. The handshake pair {0x00, 0x05} followed by a 7-byte packet gives 9
// bytes.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each test gets a manual clock installed as the platform clock, a fake line, a driver bound to it
// and a scripted organizer. CancelTest passes a nonzero grace for its cross-thread cases.
class ExchangeTest : public ::testing::Test {
protected:
    explicit ExchangeTest(int realGraceMs = 0) : clock(1000, realGraceMs) {}

    // Points pCurrent at record so library calls see this connection. The 10000 ms read and 5000
    // ms write time-outs set here are the defaults that the time bounds in many tests rely on.
    void SetUp() override {
        platform::SetClock(&clock);
        record.pPort = KSRVOpenPort("COM1:baud=19200 parity=N d=8 s=1 f=0");
        ASSERT_NE(nullptr, record.pPort);
        Info()->pCurrent = &record;
        SetTimeouts(10000, 5000);
    }
    void TearDown() override {
        if (record.pPort != nullptr) {
            EXPECT_EQ(1u, KSRVClosePort(record.pPort));
        }
    }

    // Reads the config, changes only the two time-outs and writes it back, so the other settings
    // stay as they were.
    void SetTimeouts(uint32_t read, uint32_t write) {
        KSP_CONFIG config{};
        GetConfig(record.pPort, &config);
        config.dwReadTimeout = read;
        config.dwWriteTimeout = write;
        ASSERT_EQ(1u, SetConfig(record.pPort, &config));
    }

    // Builds the command packet and runs one exchange.
    uint32_t Command(uint16_t command, uint16_t parameter = 0) {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        // Returns 0 without any exchange if the command packet cannot be built.
        if (!KSRVMakeSendPacketGX(command, &record, parameter, &packet, &length)) return 0;
        return Exchange(packet, length);
    }
    uint32_t Exchange(uint8_t* packet, uint32_t length) {
        uint8_t* received = nullptr;
        uint32_t receivedLength = 0;
        uint32_t result = KSRVSendRecvPacketGX(&record, packet, length, &received, &receivedLength, &code);
        // The sent packet and the received copy both come from KSRVMalloc, so both go back through
        // KSRVFree. reply is empty when nothing was received.
        KSRVFree(packet);
        reply = received != nullptr ? Bytes(received, received + receivedLength) : Bytes{};
        KSRVFree(received);
        return result;
    }

    platform::ManualClock clock;
    ksrvtest::FakeDriver line;
    // Declared after line, so line is constructed before bound and organizer take it.
    ksrvtest::BoundDriver bound{line};
    ksrvtest::Organizer organizer{line};
    KSC_COMM record{};
    Bytes reply;
    uint16_t code = 0;
};

TEST_F(ExchangeTest, CommandWritesHandshakeThenPacketAndReadsEveryEcho) {
    organizer.onPacket = [&](const Bytes&, int) { line.Queue(Answer(0xF100)); };
    ASSERT_EQ(1u, Command(0x02));
    Bytes command = MakePacket(KSRV_SOH, 0x02);
    // On the line go the handshake pair, then the command packet, and nothing else.
    EXPECT_EQ(Concat({{0x00, 0x05}, command}), line.Written());
    EXPECT_EQ(Answer(0xF100), reply);
    EXPECT_EQ(0xF100, code);
    // 2 echo bytes, the organizer's 00 16, 7 echo bytes, the 7-byte reply.
    EXPECT_EQ(2u + 2u + 7u + 7u, line.bytesRead);
    // After success the protocol state is idle and the port's own time-outs are back.
    EXPECT_EQ(0u, GetProtocolState(record.pPort));
    KSP_CONFIG config{};
    GetConfig(record.pPort, &config);
    EXPECT_EQ(10000u, config.dwReadTimeout);
    EXPECT_EQ(5000u, config.dwWriteTimeout);
}

uint32_t g_records = 0;
// Hands out one 5-byte record body per call and counts g_records down. With 2 records, the first
// call sets last to 0 and the second sets it to 1.
uint32_t OneRecordBody(KSC_COMM*, uint16_t, uint8_t** data, uint32_t* length, uint32_t* last) {
    const Bytes body{0xFF, 0xFF, 0x01, 'T', 0x00};
    *data = static_cast<uint8_t*>(KSRVMalloc(static_cast<uint32_t>(body.size())));
    std::copy(body.begin(), body.end(), *data);
    *length = static_cast<uint32_t>(body.size());
    *last = --g_records == 0;
    return 1;
}

TEST_F(ExchangeTest, DataPacketsOfACommandGoOutWithoutAnotherHandshake) {
    Info()->pfnDataBody = &OneRecordBody;
    Info()->params.dwCount = 2;
    g_records = 2;
    // Command packets get Answer(0xF100). Data packets get a packet with a two-byte body.
    organizer.onPacket = [&](const Bytes& packet, int) {
        line.Queue(packet[0] == KSRV_SOH ? Answer(0xF100) : MakePacket(KSRV_SOH, 0xF200, {0x07, 0x00}));
    };
    ASSERT_EQ(1u, Command(0x11, 0x0300));
    uint16_t organizerCode = 0;
    // The command's reply is parsed before the first data packet is built.
    ASSERT_EQ(1u, KSRVParseRecvPacketGX(&record, reply.data(), static_cast<uint32_t>(reply.size()), &organizerCode));
    for (int i = 0; i < 2; ++i) {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(1u, KSRVMakeSendDataPacketGX(&record, 0x0300, &packet, &length));
        ASSERT_EQ(1u, Exchange(packet, length));
        ASSERT_EQ(1u,
                  KSRVParseRecvPacketGX(&record, reply.data(), static_cast<uint32_t>(reply.size()), &organizerCode));
    }
    Bytes body{0xFF, 0xFF, 0x01, 'T', 0x00};
    EXPECT_EQ(Concat({{0x00, 0x05},
                      MakePacket(KSRV_SOH, 0x11, {0x03, 0x00, 0x02, 0x00}),
                      MakePacket(KSRV_STX, 0xF101, body),
                      MakePacket(KSRV_STX, 0xFFFF, body)}),
              line.Written());
    // Only one link request reached the organizer, so the data packets went out without a second
    // handshake.
    EXPECT_EQ(1, organizer.linkRequests);
}

TEST_F(ExchangeTest, PassiveHandshakeReadBackThatStartsThePacketIsKept) {
    // With echo off, nothing written comes back. The 120000 ms write time-out bounds command
    // 0x01's wait for the organizer.
    line.echo = false;
    SetTimeouts(10000, 120000);
    Bytes first = MakePacket(KSRV_SOH, 0x0001, {0x20, 0x00});
    organizer.StartLinkThen(first);
    ASSERT_EQ(1u, Command(0x01));
    EXPECT_EQ(first, reply);
    // Only the two-byte reply to the organizer's handshake was written. No command packet went
    // out.
    EXPECT_EQ((Bytes{0x00, 0x16}), line.Written());
    EXPECT_EQ(0u, Info()->link.dwWaiting);
}

// Bytes a failed exchange had read ahead (a stray byte made the handshake's read-back look like
// the start of a packet) go with the purged queues: the next wait for the organizer, which
// writes no packet, must not take them for the start of its first packet.
TEST_F(ExchangeTest, BytesReadAheadByAFailedExchangeGoWithThePurgedQueues) {
    // The stray byte queued here makes this first command fail.
    line.Queue({0x05});
    ASSERT_EQ(0u, Command(0x02));
    SetTimeouts(10000, 120000);
    Bytes first = MakePacket(KSRV_SOH, 0xF100, {0x00, 0x92});
    organizer.StartLinkThen(first);
    const uint32_t start = clock.TickMs();
    ASSERT_EQ(1u, Command(0x01));
    EXPECT_EQ(first, reply);
    // Finishes well under a second of clock time, so no stale bytes stalled the wait.
    EXPECT_LT(clock.TickMs() - start, 1000u);
}

TEST_F(ExchangeTest, BusyReplyWaitsForTheOrganizersHandshakeWithoutResending) {
    // The organizer answers with a busy code, then starts its own handshake and sends the real
    // reply.
    organizer.onPacket = [&](const Bytes&, int) {
        line.Queue(Answer(0xF10F));
        organizer.StartLinkThen(MakePacket(KSRV_SOH, 0xF100, {0x00, 0x92}));
    };
    ASSERT_EQ(1u, Command(0x02));
    EXPECT_EQ(MakePacket(KSRV_SOH, 0xF100, {0x00, 0x92}), reply);
    // A single packet reached the organizer, so the command was not sent again.
    EXPECT_EQ(1u, organizer.packets.size());
    EXPECT_EQ(Concat({{0x00, 0x05}, MakePacket(KSRV_SOH, 0x02), {0x00, 0x16}}), line.Written());
    EXPECT_EQ(0u, Info()->link.dwRelink);
}

// After a busy reply and the organizer's re-link, a reply that stops short waits on the line
// until deadline B (here the later one) and then fails: it must not loop without waiting.
TEST_F(ExchangeTest, ReplyCutShortAfterABusyReplyWaitsUntilItsDeadlineWithoutSpinning) {
    uint32_t relinked = 0;
    organizer.onPacket = [&](const Bytes&, int) {
        line.Queue(Answer(0xF10F));
        organizer.StartLinkThen({0x00, 0x00, 0x78, 0xFD});
    };
    // Wraps the existing write handler and still calls it, so the organizer keeps seeing every
    // write. The tick at which the accept pair goes out is recorded.
    line.onWrite = [&, organizerSide = line.onWrite](const uint8_t* data, uint32_t length) {
        if (length == 2 && data[0] == 0x00 && data[1] == KSRV_LINK_ACCEPT) relinked = clock.TickMs();
        organizerSide(data, length);
    };
    // Runs on another thread so that real time can detect an exchange that spins without the clock
    // advancing.
    std::future<uint32_t> exchange = std::async(std::launch::async, [&] { return Command(0x02); });
    if (exchange.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the exchange loops without waiting";
        clock.Advance(2000000);  // past every deadline, so the loop ends and the test can finish
    }
    ASSERT_EQ(0u, exchange.get());
    EXPECT_EQ(KSRV_PUBLIC_TIMEOUT, record.dwLastError);
    ASSERT_NE(0u, relinked);
    // The failure comes between 10 and 11 seconds after the re-link, which matches the 10000 ms
    // read time-out.
    EXPECT_GE(clock.TickMs() - relinked, 10000u) << "the read time-out bounds the reply";
    EXPECT_LT(clock.TickMs() - relinked, 10000u + 1000u);
    EXPECT_EQ(1u, organizer.packets.size()) << "the command is not sent again";
    EXPECT_EQ(0u, Info()->link.dwRelink);
}

TEST_F(ExchangeTest, ReplyCutShortFailsWithTimeOutOnceBothDeadlinesPassed) {
    uint32_t headerArrived = 0;
    organizer.onPacket = [&](const Bytes&, int) {
        // Only the first 8 bytes are queued, so the header completes and the body stops short.
        Bytes data = MakePacket(KSRV_STX, 0xFFFF, Bytes(10, 0x41));
        line.Queue(Bytes(data.begin(), data.begin() + 8));
        headerArrived = clock.TickMs();
    };
    ASSERT_EQ(0u, Command(0x24, 0x0300));
    EXPECT_EQ(KSRV_PUBLIC_TIMEOUT, record.dwLastError);
    EXPECT_EQ(0xFFFF, code);
    EXPECT_GE(clock.TickMs() - headerArrived, 10000u);
    EXPECT_LT(clock.TickMs() - headerArrived, 10000u + 1000u);
    // The failure purged the queues and left both the protocol and line states at zero.
    EXPECT_GE(line.purges, 1);
    EXPECT_EQ(0u, GetProtocolState(record.pPort) | GetPclCommState(record.pPort));
}

TEST_F(ExchangeTest, SilentOrganizerEndsTheActiveHandshakeAfterThirtySeconds) {
    organizer.answerLink = false;
    uint32_t start = clock.TickMs();
    ASSERT_EQ(0u, Command(0x02));
    EXPECT_EQ(KSRV_PUBLIC_TIMEOUT, record.dwLastError);
    // The handshake gives up after 30 s, even though the port's write time-out is 5000 ms.
    EXPECT_GE(clock.TickMs() - start, 30000u);
    EXPECT_LT(clock.TickMs() - start, 31000u);
    EXPECT_GT(organizer.linkRequests, 50);  // the PC keeps asking every 200 ms
    EXPECT_TRUE(organizer.packets.empty());
}

TEST_F(ExchangeTest, SilentOrganizerEndsTheWaitForConnectionAfterItsTimeOut) {
    SetTimeouts(10000, 120000);
    uint32_t start = clock.TickMs();
    ASSERT_EQ(0u, Command(0x01));
    EXPECT_EQ(KSRV_PUBLIC_TIMEOUT, record.dwLastError);
    EXPECT_GE(clock.TickMs() - start, 120000u);
    EXPECT_LT(clock.TickMs() - start, 121000u);
    // Waiting for the organizer writes nothing at all.
    EXPECT_TRUE(line.Written().empty());
}

TEST_F(ExchangeTest, UnlimitedTimeOutsNeverExpire) {
    SetTimeouts(KSRV_INFINITE, KSRV_INFINITE);
    int readsAfterPacket = -1;
    organizer.onPacket = [&](const Bytes&, int) { readsAfterPacket = 0; };
    // The answer is queued only on the 300th read after the packet. Unlimited time-outs must keep
    // waiting until then.
    line.onRead = [&] {
        if (readsAfterPacket >= 0 && ++readsAfterPacket == 300) line.Queue(Answer(0xF100));
    };
    uint32_t start = clock.TickMs();
    ASSERT_EQ(1u, Command(0x04));
    EXPECT_EQ(Answer(0xF100), reply);
    EXPECT_GT(clock.TickMs() - start, 50000u);
}

TEST_F(ExchangeTest, UnlimitedWriteTimeOutLeavesTheReplyBoundedByTheReadTimeOut) {
    // The reply wait ends between 3000 and 3500 ms after the packet, bounded by the read time-out.
    SetTimeouts(3000, KSRV_INFINITE);
    uint32_t sent = 0;
    organizer.onPacket = [&](const Bytes&, int) { sent = clock.TickMs(); };
    ASSERT_EQ(0u, Command(0x04));
    EXPECT_EQ(KSRV_PUBLIC_TIMEOUT, record.dwLastError);
    EXPECT_GE(clock.TickMs() - sent, 3000u);
    EXPECT_LT(clock.TickMs() - sent, 3500u);
}

TEST_F(ExchangeTest, OverlongPacketIsRejected) {
    organizer.onPacket = [&](const Bytes&, int) {
        Bytes header{KSRV_STX, 0xFF, 0xFF, 0x1A, 0x08};  // 2074 data bytes: 2081 in all
        // Queues 5 + 2076 bytes, which is the full 2081-byte packet the header announces.
        line.Queue(Concat({header, Bytes(2076, 0x00)}));
    };
    ASSERT_EQ(0u, Command(0x21, 0x0300));
    EXPECT_EQ(KSRV_PUBLIC_PROTOCOL, record.dwLastError);
    EXPECT_GE(line.purges, 1);
}

// Inside an exchange every driver read waits the short step time-out; the port's own
// time-outs come back on every way out of it, or the next command would wait 200 ms for its
// reply.
enum class WayOut { Replied, RepliedAfterBusy, NoHandshake, ReplyCutShort, LineFailure, NoOrganizerInPassiveWait };

struct WayOutRow {
    // result is the expected return of Command, publicError the expected dwLastError, and reason
    // the trace text.
    const char* name;
    WayOut way;
    uint16_t command;
    uint32_t result;
    uint32_t publicError;
    const char* reason;
};

class TimeOutsRestoredTest : public ExchangeTest, public ::testing::WithParamInterface<WayOutRow> {
protected:
    void Arrange(WayOut way) {
        switch (way) {
            case WayOut::Replied:
                organizer.onPacket = [&](const Bytes&, int) { line.Queue(Answer(0xF100)); };
                break;
            case WayOut::RepliedAfterBusy:
                organizer.onPacket = [&](const Bytes&, int) {
                    line.Queue(Answer(0xF10F));
                    organizer.StartLinkThen(Answer(0xF100));
                };
                break;
            case WayOut::NoHandshake:
                organizer.answerLink = false;
                break;
            case WayOut::ReplyCutShort:
                organizer.onPacket = [&](const Bytes&, int) {
                    Bytes headerCutShort = Answer(0xF100);
                    headerCutShort.resize(4);
                    line.Queue(headerCutShort);
                };
                break;
            case WayOut::LineFailure:
                // The counter is captured by value and mutable. The first write, the handshake
                // pair, passes, and the second write, the command packet, throws.
                line.beforeWrite = [writes = 0](uint32_t) mutable {
                    if (++writes == 2) throw std::runtime_error("line failure");
                };
                break;
            // Nothing is arranged. Command 0x01 then waits for an organizer that never links.
            case WayOut::NoOrganizerInPassiveWait:
                break;
        }
    }
};

TEST_P(TimeOutsRestoredTest, ThePortsTimeOutsComeBackAndOnlyTheStepWasUsedInside) {
    const WayOutRow& row = GetParam();
    SCOPED_TRACE(row.reason);
    SetTimeouts(10000, 5000);
    Arrange(row.way);
    EXPECT_EQ(row.result, Command(row.command));
    EXPECT_EQ(row.publicError, record.dwLastError);
    // The driver records every read time-out it receives. Inside the exchange, only the step
    // time-out appears.
    EXPECT_EQ((std::set<uint32_t>{kRvLink.stepMs}), line.readTimeouts);
    KSP_CONFIG config{};
    GetConfig(record.pPort, &config);
    EXPECT_EQ(10000u, config.dwReadTimeout);
    EXPECT_EQ(5000u, config.dwWriteTimeout);
    // The driver itself is given the port's time-out again.
    line.readTimeouts.clear();
    uint8_t byte = 0;
    uint32_t length = 1;
    // A plain read after the exchange passes the restored 10000 ms time-out to the driver.
    KSRVReadData(record.pPort, &byte, &length);
    EXPECT_EQ((std::set<uint32_t>{10000u}), line.readTimeouts);
}

const WayOutRow kWaysOut[] = {
    {"Replied", WayOut::Replied, 0x02, 1, 0, "the plain way: the reply came"},
    {"RepliedAfterBusy", WayOut::RepliedAfterBusy, 0x02, 1, 0,
     "a busy reply, the organizer's re-link and its reply: the busy wait has its own exits"},
    {"NoHandshake", WayOut::NoHandshake, 0x02, 0, KSRV_PUBLIC_TIMEOUT,
     "the handshake, which sets the step time-outs too, timed out inside the exchange"},
    {"ReplyCutShort", WayOut::ReplyCutShort, 0x02, 0, KSRV_PUBLIC_TIMEOUT,
     "the reply deadlines passed while receiving"},
    {"LineFailure", WayOut::LineFailure, 0x02, 0, KSRV_PUBLIC_OTHER,
     "the packet write threw: the failure leaves through the library's guard"},
    {"NoOrganizerInPassiveWait", WayOut::NoOrganizerInPassiveWait, 0x01, 0, KSRV_PUBLIC_TIMEOUT,
     "the wait for the organizer's handshake ran out its write time-out"},
};

// Names each instance after its row.
INSTANTIATE_TEST_SUITE_P(EveryWayOut, TimeOutsRestoredTest, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOutRow>& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ChangesAreRefusedWhileAnExchangeRuns) {
    // The results start at 9, so a call that never ran cannot pass for 0 or 1.
    uint32_t baud = 9, init = 9, config = 9, error = 0, second = 9, secondError = 0;
    bool probed = false;
    organizer.onPacket = [&](const Bytes&, int) { line.Queue(Answer(0xF100)); };
    // Probes once, on the first read while the exchange is receiving. Baud, init and config
    // changes are all refused, and a second exchange on the same port reports the port as busy.
    line.onRead = [&] {
        if (probed || GetProtocolState(record.pPort) != KSRV_STATE_RECEIVING) return;
        probed = true;
        baud = KSRVSetBaudRate(record.pPort, 9600);
        error = KSPGetLastError(record.pPort);
        init = PortInitialize(record.pPort);
        KSP_CONFIG current{};
        GetConfig(record.pPort, &current);
        config = SetConfig(record.pPort, &current);
        KSC_COMM other{};
        other.pPort = record.pPort;
        uint16_t otherCode = 0;
        second = KSRVSendRecvPacketGX(&other, nullptr, 0, nullptr, nullptr, &otherCode);
        secondError = other.dwLastError;
    };
    ASSERT_EQ(1u, Command(0x02));
    ASSERT_TRUE(probed);
    EXPECT_EQ(0u, baud);
    EXPECT_EQ(KSP_ERROR_BUSY, error);
    EXPECT_EQ(0u, init);
    EXPECT_EQ(0u, config);
    EXPECT_EQ(0u, second);
    EXPECT_EQ(KSRV_PUBLIC_PORT_BUSY, secondError);
    EXPECT_EQ(Answer(0xF100), reply);
    // The refused rate change left the line at 19200.
    EXPECT_EQ(19200u, line.baud);
}

TEST_F(ExchangeTest, ConfigurationRefusesTinyPacketSizes) {
    KSP_CONFIG config{};
    ASSERT_EQ(1u, GetConfig(record.pPort, &config));
    EXPECT_EQ(KSP_CONFIG_SIZE, config.dwSize);
    // A packet size of 3 is refused, 4 is accepted, and a retry count of 0 is stored as 1.
    config.dwPacketSize = 3;
    EXPECT_EQ(0u, SetConfig(record.pPort, &config));
    EXPECT_EQ(KSP_ERROR_PARAMETER, KSPGetLastError(record.pPort));
    config.dwPacketSize = 4;
    config.dwRetryCount = 0;
    EXPECT_EQ(1u, SetConfig(record.pPort, &config));
    GetConfig(record.pPort, &config);
    EXPECT_EQ(4u, config.dwPacketSize);
    EXPECT_EQ(1u, config.dwRetryCount);
}

TEST_F(ExchangeTest, NothingToSendForLocalCommands) {
    // Command 0xF1 builds no packet, so nothing is written and the reply stays empty.
    ASSERT_EQ(1u, Command(0xF1));
    EXPECT_TRUE(reply.empty());
    EXPECT_TRUE(line.Written().empty());
}

// C++ exceptions inside the library never reach its C callers: the call fails with the
// library's code and the port is left idle and usable.
TEST_F(ExchangeTest, ExceptionDuringAPacketWriteFailsTheExchangeAndLeavesThePortUsable) {
    organizer.onPacket = [&](const Bytes&, int) { line.Queue(Answer(0xF100)); };
    int writes = 0;
    line.beforeWrite = [&](uint32_t) {
        // The handshake pair goes out, then the command packet's write throws.
        if (++writes == 2) throw std::runtime_error("line failure");
    };
    EXPECT_EQ(0u, Command(0x02));
    EXPECT_EQ(KSRV_PUBLIC_OTHER, record.dwLastError);
    EXPECT_EQ(0xFFFF, code);
    EXPECT_EQ(0u, GetProtocolState(record.pPort) | GetPclCommState(record.pPort));
    // A second command on the same port succeeds after the exception.
    ASSERT_EQ(1u, Command(0x02)) << std::hex << record.dwLastError;
}

TEST_F(ExchangeTest, AllocationFailureInTheReplyHookFailsTheParseWithOutOfMemory) {
    // The hook throws bad_alloc. The hook is cleared right after the call because g_info is
    // process-wide, and a failing expectation must not leave it set for later tests.
    Info()->pfnReply = [](KSC_COMM*, const uint8_t*, uint32_t, uint16_t) -> uint32_t { throw std::bad_alloc(); };
    Info()->header.wCommand = 0x02;
    const Bytes answer = Answer(0xF100);
    uint16_t parsed = 0;
    PlatformSetLastError(0);
    EXPECT_EQ(0u, KSRVParseRecvPacketGX(&record, answer.data(), static_cast<uint32_t>(answer.size()), &parsed));
    Info()->pfnReply = nullptr;
    EXPECT_EQ(KSRV_PUBLIC_NO_MEMORY, record.dwLastError);
    EXPECT_EQ(KSP_ERROR_NO_MEMORY, KSPGetLastError(record.pPort));
    EXPECT_EQ(KSP_ERROR_NO_MEMORY, PlatformGetLastError());
}

TEST_F(ExchangeTest, EscapesAtTheEntryOfPortAndOpenCallsSetTheLastError) {
    struct Case {
        platform::Escape escape;
        uint32_t code;
    };
    // For each kind of escape, both the open and the set-baud call fail with the mapped code, and
    // the port remains usable afterwards.
    for (const Case c : {Case{platform::Escape::OutOfMemory, KSP_ERROR_NO_MEMORY},
                         Case{platform::Escape::Internal, KSP_ERROR_INTERNAL}}) {
        PlatformSetLastError(0);
        platform::testing::ThrowInNextShield(c.escape);
        EXPECT_EQ(nullptr, KSRVOpenPort("COM1:baud=19200"));
        EXPECT_EQ(c.code, PlatformGetLastError());

        platform::testing::ThrowInNextShield(c.escape);
        EXPECT_EQ(0u, KSRVSetBaudRate(record.pPort, 9600));
        EXPECT_EQ(c.code, KSPGetLastError(record.pPort)) << "the port's own error";
        EXPECT_EQ(c.code, PlatformGetLastError());
        EXPECT_EQ(KSRVMapError(c.code), c.code == KSP_ERROR_NO_MEMORY ? KSRV_PUBLIC_NO_MEMORY : KSRV_PUBLIC_OTHER);
    }
    EXPECT_EQ(1u, KSRVSetBaudRate(record.pPort, 9600)) << "the port is still usable";
}

// Exchanges with a peer thread that cancels: the clock gives it real time to act.
class CancelTest : public ExchangeTest {
protected:
    CancelTest() : ExchangeTest(20) {}

    // Runs `breaker` on another thread once `trigger` fires on the exchange thread; the
    // exchange thread waits until the breaker is done.
    void BreakFromAnotherThread(const std::function<bool()>& trigger) {
        line.onRead = [this, trigger] {
            if (triggered_ || !trigger()) return;
            triggered_ = true;
            breakTick = clock.TickMs();
            std::unique_lock<std::mutex> lock(mutex_);
            start_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return done_; });
        };
        // The breaker waits for start_ and releases the mutex before calling KSRVBreakComm. It
        // then reports done_ under the lock.
        breaker_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return start_; });
            lock.unlock();
            breakResult = KSRVBreakComm(record.pPort);
            lock.lock();
            done_ = true;
            changed_.notify_all();
        });
    }
    // If the trigger never fired, start_ is set so that the breaker stops waiting. It is then
    // joined before the port is closed.
    void TearDown() override {
        if (breaker_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                start_ = true;
            }
            changed_.notify_all();
            breaker_.join();
        }
        ExchangeTest::TearDown();
    }

    uint32_t breakTick = 0;
    // Starts at 9, so a break that never ran cannot pass for 0 or 1.
    std::atomic<uint32_t> breakResult{9};

private:
    bool triggered_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool start_ = false;
    bool done_ = false;
    std::thread breaker_;
};

TEST_F(CancelTest, CancelDuringTheHandshakeEndsWithinAboutTwoHundredMilliseconds) {
    organizer.answerLink = false;
    int reads = 0;
    // Breaks on the 12th read of a handshake the organizer never answers. The exchange must end
    // within 250 ms of clock time and purge the line.
    BreakFromAnotherThread([&] { return ++reads == 12; });
    ASSERT_EQ(0u, Command(0x02));
    EXPECT_EQ(KSRV_PUBLIC_CANCELLED, record.dwLastError);
    EXPECT_EQ(1u, breakResult.load());
    EXPECT_LE(clock.TickMs() - breakTick, 250u);
    EXPECT_GE(line.purges, 1);
}

TEST_F(CancelTest, CancelWhileWaitingForTheReplyEndsTheExchange) {
    int reads = 0;
    BreakFromAnotherThread([&] { return GetProtocolState(record.pPort) == KSRV_STATE_RECEIVING && ++reads == 3; });
    ASSERT_EQ(0u, Command(0x02));
    EXPECT_EQ(KSRV_PUBLIC_CANCELLED, record.dwLastError);
    EXPECT_LE(clock.TickMs() - breakTick, 450u);
}

TEST_F(CancelTest, CancelRestoresThePortsTimeOuts) {
    int reads = 0;
    BreakFromAnotherThread([&] { return GetProtocolState(record.pPort) == KSRV_STATE_RECEIVING && ++reads == 3; });
    ASSERT_EQ(0u, Command(0x02));
    EXPECT_EQ(KSRV_PUBLIC_CANCELLED, record.dwLastError);
    KSP_CONFIG config{};
    GetConfig(record.pPort, &config);
    EXPECT_EQ(10000u, config.dwReadTimeout);
    EXPECT_EQ(5000u, config.dwWriteTimeout);
}

TEST_F(CancelTest, CancelNeverCutsAPacketWriteShort) {
    std::atomic<bool> writing{false}, written{false};
    organizer.onPacket = [&](const Bytes&, int) { line.Queue(Answer(0xF100)); };
    // Only the first write of 7 or more bytes is slowed, which is the command packet and not the
    // handshake pair. The sleep gives the cancel time to arrive during that write.
    line.beforeWrite = [&](uint32_t length) {
        if (length < 7 || written) return;
        writing = true;
        // Give the cancel time to arrive while the packet is on its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        written = true;
    };
    uint32_t result = 9;
    std::thread exchange([&] { result = Command(0x02); });
    while (!writing) std::this_thread::yield();
    EXPECT_EQ(1u, KSRVBreakComm(record.pPort));
    EXPECT_TRUE(written.load());  // the cancel waited for the write to finish
    exchange.join();
    EXPECT_EQ(0u, result);
    EXPECT_EQ(KSRV_PUBLIC_CANCELLED, record.dwLastError);
    // The whole command packet reached the line despite the cancel.
    EXPECT_EQ(Concat({{0x00, 0x05}, MakePacket(KSRV_SOH, 0x02)}), line.Written());
}

TEST(PortTest, OpenUsesTheLastRateAndReportsFailures) {
    ksrvtest::FakeDriver line;
    ksrvtest::BoundDriver bound(line);
    KSP_COMM* port = KSRVOpenPort("com1:baud=9600");
    ASSERT_NE(nullptr, port);
    // The mode string asks for 9600, but the port opens at the rate last used in the process.
    EXPECT_EQ(19200u, line.baud);        // the rate in the mode string is replaced at once
    EXPECT_EQ(0u, KSRVBreakComm(port));  // nothing to cancel
    EXPECT_EQ(1u, KSRVSetBaudRate(port, 38400));
    EXPECT_EQ(1u, KSRVClosePort(port));
    // A closed port reports a bad handle, and closing it again returns 0.
    EXPECT_EQ(KSRV_DRIVER_BAD_HANDLE, KSPGetLastError(port));
    EXPECT_EQ(0u, KSRVClosePort(port));

    port = KSRVOpenPort("COM2");
    ASSERT_NE(nullptr, port);
    // A new open takes the rate set on the previous port.
    EXPECT_EQ(38400u, line.baud);
    KSRVClosePort(port);

    EXPECT_EQ(nullptr, KSRVOpenPort("LPT1:"));
    EXPECT_EQ(KSP_ERROR_PARAMETER, PlatformGetLastError());
    // A partial name matches no descriptor.
    EXPECT_EQ(nullptr, FindDescriptor("CO"));

    line.openFails = true;
    line.openError = KSRV_DRIVER_ACCESS_DENIED;
    EXPECT_EQ(nullptr, KSRVOpenPort("COM1"));
    // A failed open passes the driver's own error on as the platform last error.
    EXPECT_EQ(KSRV_DRIVER_ACCESS_DENIED, PlatformGetLastError());
}

}  // namespace
