// Exchanges over a pseudo-terminal with organizer-sim, through the real serial driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

#include "fake_driver.hpp"
#include "ksrv.h"
#include "platform/clock.hpp"
#include "platform/dynlib.hpp"
#include "platform/paths.hpp"
#include "platform_test/time_scale.hpp"
#include "simkit/sim_process.hpp"

using ksrvtest::Bytes;
using ksrvtest::Info;

namespace {

// The serial driver plug-in from the build folder, bound as the only driver of the list.
class SerialDriver {
public:
    // If the library fails to load or KSDDescriptor is missing, it returns early with slot_ still
    // null, so Bound reports false. The other symbols are bound without checks.
    SerialDriver() {
        if (!library_.Load(platform::ProgramFolder() + "/KSRvComm.so")) return;
        binding_.pfnOpen = Bind<PFN_KSDOpen>("KSDOpen");
        binding_.pfnSetBaudRate = Bind<PFN_KSDSetBaudRate>("KSDSetBaudRate");
        binding_.pfnClose = Bind<PFN_KSDClose>("KSDClose");
        binding_.pfnCleanup = Bind<PFN_KSDCleanup>("KSDCleanup");
        binding_.pfnPortInitialize = Bind<PFN_KSDPortInitialize>("KSDPortInitialize");
        binding_.pfnBreak = Bind<PFN_KSDBreak>("KSDBreak");
        binding_.pfnRead = Bind<PFN_KSDRead>("KSDRead");
        binding_.pfnWrite = Bind<PFN_KSDWrite>("KSDWrite");
        binding_.pfnConfig = Bind<PFN_KSDConfig>("KSDConfig");
        binding_.pfnInformation = Bind<PFN_KSDInformation>("KSDInformation");
        auto descriptor = Bind<PFN_KSDDescriptor>("KSDDescriptor");
        if (descriptor == nullptr) return;
        // Passing one less than the buffer size keeps the zero-initialised last byte as the
        // terminator.
        descriptor(descriptor_, sizeof descriptor_ - 1);
        binding_.pszDescriptor = descriptor_;
        slot_[0] = &binding_;
        Info()->drivers = KSP_LIST_DRIVER{1, 1, slot_};
        Info()->link = KSRV_LINK{};
        Info()->dwLastBaud = 0;
    }
    // Empties the list even when binding failed.
    ~SerialDriver() { Info()->drivers = KSP_LIST_DRIVER{0, 0, nullptr}; }
    bool Bound() const { return slot_[0] != nullptr; }

private:
    template <typename T>
    T Bind(const char* name) {
        return reinterpret_cast<T>(library_.Symbol(name));
    }
    platform::SharedLibrary library_;
    KSP_DRIVER binding_{};
    KSP_DRIVER* slot_[1] = {};
    char descriptor_[16] = {};
};

uint16_t g_assignedId = 0;
// On a DATA_OK reply of at least 9 bytes (7 framing plus 2 data), the ID is the two data bytes at
// offsets 5-6, read little-endian.
uint32_t ReplyOfPut(KSC_COMM*, const uint8_t* packet, uint32_t length, uint16_t code) {
    if (code == KSRV_REPLY_DATA_OK && length >= 9) g_assignedId = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
    return 1;
}

// The whole body goes out in one piece, since last is set to 1. The buffer comes from KSRVMalloc,
// and the first test expects its first text field, "Title", in the simulator's record.
uint32_t MemoBody(KSC_COMM*, uint16_t, uint8_t** data, uint32_t* length, uint32_t* last) {
    const Bytes body{0xFF, 0xFF, 0x01, 'T', 'i', 't', 'l', 'e', 0x00, 'B', 'o', 'd', 'y', 0x00};
    *data = static_cast<uint8_t*>(KSRVMalloc(static_cast<uint32_t>(body.size())));
    std::copy(body.begin(), body.end(), *data);
    *length = static_cast<uint32_t>(body.size());
    *last = 1;
    return 1;
}

class OrganizerSimTest : public ::testing::Test {
protected:
    // An ASSERT failure returns from Start at once. COM1_DEVICE is pointed at the simulator's
    // device before COM1 is opened.
    void Start(const std::vector<std::string>& options) {
        ASSERT_TRUE(driver_.Bound()) << "KSRvComm.so must be built beside the tests";
        sim_ = std::make_unique<simkit::SimProcess>(options);
        setenv("COM1_DEVICE", sim_->Device().c_str(), 1);
        record.pPort = KSRVOpenPort("COM1:baud=19200 parity=N d=8 s=1 f=0");
        ASSERT_NE(nullptr, record.pPort);
        Info()->pCurrent = &record;
        Info()->pfnReply = &ReplyOfPut;
        Info()->pfnDataBody = &MemoBody;
        SetTimeouts(2000, 2000);
    }
    void TearDown() override {
        Info()->pfnReply = nullptr;
        Info()->pfnDataBody = nullptr;
        Info()->pCurrent = nullptr;
        if (record.pPort != nullptr) KSRVClosePort(record.pPort);
        unsetenv("COM1_DEVICE");
    }
    // Reads the config, changes only the two timeouts, and writes it back so the other settings
    // are kept.
    void SetTimeouts(uint32_t read, uint32_t write) {
        KSP_CONFIG config{};
        GetConfig(record.pPort, &config);
        config.dwReadTimeout = read;
        config.dwWriteTimeout = write;
        ASSERT_EQ(1u, SetConfig(record.pPort, &config));
    }
    // Build, exchange and parse, as every command of the command library does.
    uint32_t Run(uint16_t command, uint16_t parameter = 0) {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        // If the packet cannot be built, it returns 0 without any exchange.
        if (!KSRVMakeSendPacketGX(command, &record, parameter, &packet, &length)) return 0;
        return ExchangeAndParse(packet, length);
    }
    uint32_t RunData(uint16_t parameter) {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        if (!KSRVMakeSendDataPacketGX(&record, parameter, &packet, &length)) return 0;
        return ExchangeAndParse(packet, length);
    }
    // The sent packet is freed whatever the outcome. Parsing runs only after a successful
    // exchange, while lastReply keeps whatever arrived, even on failure, and is empty when nothing
    // did.
    uint32_t ExchangeAndParse(uint8_t* packet, uint32_t length) {
        uint8_t* received = nullptr;
        uint32_t receivedLength = 0;
        uint16_t code = 0;
        uint32_t result = KSRVSendRecvPacketGX(&record, packet, length, &received, &receivedLength, &code);
        KSRVFree(packet);
        if (result) result = KSRVParseRecvPacketGX(&record, received, receivedLength, &code);
        lastReply = received != nullptr ? Bytes(received, received + receivedLength) : Bytes{};
        KSRVFree(received);
        return result;
    }
    // The write timeout is raised to 5000 for the connection wait only, then restored.
    uint32_t WaitForOrganizer() {
        SetTimeouts(2000, 5000);
        uint32_t result = Run(KSRV_CMD_WAIT_CONNECTION);
        SetTimeouts(2000, 2000);
        return result;
    }
    // The port is closed before the simulator stops, and pPort is nulled so TearDown does not
    // close it again.
    simkit::Json StopAndCheck() {
        KSRVClosePort(record.pPort);
        record.pPort = nullptr;
        simkit::Json log = sim_->Stop();
        EXPECT_EQ(0u, log["violations"].size()) << "the organizer saw a protocol violation";
        return log;
    }

    // Shortened time for the organizer and for the link code in this process.
    platform_test::ScopedTimeScale time_{platform_test::kRvLinkTestTimeScale};
    KSC_COMM record{};
    Bytes lastReply;

private:
    SerialDriver driver_;
    std::unique_ptr<simkit::SimProcess> sim_;
};

TEST_F(OrganizerSimTest, ConnectIdentifyPutAndClose) {
    Start({"--personality", "rv", "--model", "0x9201"});
    // The 9-byte reply carries 2 data bytes. Model 0x9201 shows up little-endian as 01 at offset 5
    // and 92 at offset 6.
    ASSERT_EQ(1u, WaitForOrganizer()) << std::hex << record.dwLastError;
    ASSERT_EQ(9u, lastReply.size());
    EXPECT_EQ(0x01, lastReply[5]);
    EXPECT_EQ(0x92, lastReply[6]);

    ASSERT_EQ(1u, Run(KSRV_CMD_SYSTEM_INFO)) << std::hex << record.dwLastError;
    ASSERT_GE(lastReply.size(), 7u + 13u);
    EXPECT_EQ(0x01, lastReply[5]);

    Info()->params.dwCount = 1;
    ASSERT_EQ(1u, Run(KSRV_CMD_PUT_RECORDS, 0x0300)) << std::hex << record.dwLastError;
    // Reset so that a non-zero ID proves ReplyOfPut saw this data reply.
    g_assignedId = 0;
    ASSERT_EQ(1u, RunData(0x0300)) << std::hex << record.dwLastError;
    EXPECT_NE(0, g_assignedId);
    ASSERT_EQ(1u, Run(KSRV_CMD_CLOSE)) << std::hex << record.dwLastError;

    simkit::Json log = StopAndCheck();
    ASSERT_EQ(1u, log["records"].size());
    EXPECT_EQ("Title", log["records"][0]["fields"][1]["text"].AsString());
    EXPECT_EQ(g_assignedId, log["records"][0]["id"].AsInt());
}

// busy:1 makes the first reply a busy one. Counting 0x02 once in the simulator log shows the
// library waited it out instead of sending again.
TEST_F(OrganizerSimTest, BusyReplyIsWaitedOut) {
    // Packet 1 is the connection's first packet; the reply to 0x02 is the first reply.
    Start({"--personality", "rv", "--fault", "busy:1"});
    ASSERT_EQ(1u, WaitForOrganizer());
    ASSERT_EQ(1u, Run(KSRV_CMD_SYSTEM_INFO)) << std::hex << record.dwLastError;
    ASSERT_EQ(1u, Run(KSRV_CMD_CLOSE));
    simkit::Json log = StopAndCheck();
    size_t systemInfo = 0;
    for (const simkit::Json& command : log["commands"].Items()) systemInfo += command["code"].AsString() == "0x02";
    EXPECT_EQ(1u, systemInfo);  // not sent a second time
    bool busy = false;
    for (const simkit::Json& fault : log["faults"].Items()) busy = busy || fault["kind"].AsString() == "busy";
    EXPECT_TRUE(busy);
}

struct LineFault {
    const char* name;
    const char* fault;
    uint32_t error;
    bool manualClock;  // the silent organizer never answers the 30-second handshake
    const char* why;
};

// Lets gtest print each row by its name alone.
void PrintTo(const LineFault& row, std::ostream* out) {
    *out << row.name;
}

class OrganizerSimFault : public OrganizerSimTest, public ::testing::WithParamInterface<LineFault> {};

TEST_P(OrganizerSimFault, LineFaultsFailTheExchangeAndLeaveThePortUsable) {
    const LineFault& row = GetParam();
    SCOPED_TRACE(row.why);
    Start({"--personality", "rv", "--fault", row.fault});
    ASSERT_EQ(1u, WaitForOrganizer());
    SetTimeouts(500, 500);
    // Kept so the time-scaled clock can be restored after the manual one.
    platform::Clock& shortened = platform::CurrentClock();
    platform::ManualClock clock(platform::TickMs(), 10);
    if (row.manualClock) platform::SetClock(&clock);
    EXPECT_EQ(0u, Run(KSRV_CMD_SYSTEM_INFO));
    // Restored before the local ManualClock goes out of scope, so the global never points at a
    // destroyed clock.
    platform::SetClock(&shortened);
    EXPECT_EQ(row.error, record.dwLastError);
    // Both state queries must read 0 after the failure, which shows the port is back at rest.
    EXPECT_EQ(0u, GetProtocolState(record.pPort) | GetPclCommState(record.pPort));
    // The silent organizer never answers, so a CLOSE is tried only for rows where it still
    // replies.
    if (!row.manualClock) {
        EXPECT_EQ(1u, Run(KSRV_CMD_CLOSE)) << std::hex << record.dwLastError;
    }
    StopAndCheck();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OrganizerSimFault,
    ::testing::Values(
        LineFault{"bad_checksum", "bad-checksum:2", KSRV_PUBLIC_PROTOCOL, false,
                  "the reply fails its checksum: a protocol error at once, and the next command goes through"},
        LineFault{"drop_byte", "drop-byte:2", KSRV_PUBLIC_TIMEOUT, false,
                  "the reply is a byte short: the read time-out ends the exchange"},
        LineFault{"silence", "silence:1", KSRV_PUBLIC_TIMEOUT, true,
                  "the organizer never answers the handshake: its time-out ends the exchange"}),
    [](const ::testing::TestParamInfo<LineFault>& info) { return std::string(info.param.name); });

// The canceller spins until the protocol state is SENDING, then sleeps 300 ms. A run that takes at
// least 300 ms but under 2 s, against 10 s timeouts, shows the break ended the wait rather than a
// timeout.
TEST_F(OrganizerSimTest, CancelFromAnotherThreadEndsAWaitingExchange) {
    Start({"--personality", "rv", "--fault", "silence:1"});
    ASSERT_EQ(1u, WaitForOrganizer());
    SetTimeouts(10000, 10000);
    // Atomic because it is written on the canceller thread and read here.
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        // Cancel once the exchange is waiting in its handshake for an answer that never comes.
        while (GetProtocolState(record.pPort) != KSRV_STATE_SENDING) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelled = KSRVBreakComm(record.pPort) == 1;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, Run(KSRV_CMD_SYSTEM_INFO));
    auto took = std::chrono::steady_clock::now() - start;
    // Joined before cancelled is read, so the store is complete.
    canceller.join();
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(KSRV_PUBLIC_CANCELLED, record.dwLastError);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(2));
    StopAndCheck();
}

}  // namespace
