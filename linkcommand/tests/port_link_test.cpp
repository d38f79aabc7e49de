// Port and connection commands against organizer-sim.
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <chrono>
#include <thread>

#include "ksrv.h"
#include "link_fixture.hpp"
#include "platform/clock.hpp"
#include "platform/lasterror.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/shield.hpp"

using namespace ksctest;

namespace {

// Calls KSCBreak from another thread until it finds something to cancel.
class Canceller {
public:
    // The thread first sleeps 100 ms so the main thread is already inside the blocking call, then
    // retries KSCBreak every 20 ms until one succeeds or done_ is set.
    explicit Canceller(KSCHANDLE handle)
        : thread_([this, handle] {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              while (!done_ && !KSCBreak(handle)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }) {}
    // Setting done_ before the join ends the loop even when the blocking call finished without a
    // break succeeding; otherwise the destructor would never return.
    ~Canceller() {
        done_ = true;
        thread_.join();
    }

private:
    // Atomic because the worker thread reads it while the owning thread writes it.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Test time: waits on a silent line pass at once. No peer has to answer within a poll, so
// the real grace period is kept short.
class ClockScope {
public:
    // The process clock is swapped for a manual one and the previous clock is restored on
    // destruction, so scopes must end in reverse order of creation.
    ClockScope() : previous_(&platform::CurrentClock()) { platform::SetClock(&clock_); }
    ~ClockScope() { platform::SetClock(previous_); }
    uint32_t Now() { return clock_.TickMs(); }

private:
    platform::ManualClock clock_{1000, 1};
    platform::Clock* previous_;
};

// Defaults are read before any connection, changed and read back, a bad packet size is refused,
// and the wait and system information then run against a sim given a model, info values and a
// clock.
TEST_F(LinkTest, UsualSequenceWithConfigurationAndSystemInformation) {
    StartSim({"--model", "0x9201", "--info-word", "0x1234", "--info-byte4", "5", "--info-byte5", "6", "--clock",
              "20011231235958"});
    handle_ = KSCOpenPort(kMode);
    ASSERT_NE(handle_, nullptr) << std::hex << KSCGetLastError(nullptr);
    EXPECT_EQ(KSCGetVersion(), 1u);
    EXPECT_EQ(KSCGetDriverCount(), 1u) << "the serial driver; the other libraries are skipped";

    KSCCONF config{};
    ASSERT_EQ(KSCGetConfig(handle_, &config), 1u);
    EXPECT_EQ(config.dwSize, KSC_CONF_SIZE);
    // These are the configuration defaults before any set.
    EXPECT_EQ(config.dwReadTimeout, 10000u);
    EXPECT_EQ(config.dwWriteTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(config.dwPacketSize, 4096u);
    EXPECT_EQ(config.dwRetryCount, 5u);
    EXPECT_EQ(config.dwApplication, 0u);

    config.dwReadTimeout = 3000;
    config.dwWriteTimeout = 4500;
    config.dwApplication = 77;
    ASSERT_EQ(KSCSetConfig(handle_, &config), 1u);
    KSCCONF back{};
    ASSERT_EQ(KSCGetConfig(handle_, &back), 1u);
    EXPECT_EQ(back.dwReadTimeout, 3000u);
    EXPECT_EQ(back.dwWriteTimeout, 4500u);
    EXPECT_EQ(back.dwApplication, 77u);

    // A packet size of 3 is refused with KSC_ERR_INVALID_PARAM; the old values stay in force.
    config.dwPacketSize = 3;
    EXPECT_EQ(KSCSetConfig(handle_, &config), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    config.dwPacketSize = 4096;

    // A packet size in the connection record is taken over by the wait: the configuration
    // afterwards reports 2048 instead of 4096.
    KSCCONNECTINFO connection{KSC_CONNECTINFO_SIZE, 2048, {}};
    ASSERT_EQ(KSCWaitConnection(handle_, 120000, &connection), 1u) << std::hex << Error();
    ASSERT_EQ(KSCGetConfig(handle_, &back), 1u);
    EXPECT_EQ(back.dwWriteTimeout, 4500u) << "the wait time-out is only for the wait";
    EXPECT_EQ(back.dwPacketSize, 2048u);

    KSCSYSINFO info;
    // Filling with 0xEE makes the zero check on reserved4 prove that the call writes those bytes.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(KSCGetSystemInfo(handle_, &info), 1u) << std::hex << Error();
    EXPECT_EQ(info.dwSize, KSC_SYSINFO_SIZE);
    EXPECT_EQ(info.dwModelCode, 0x9201u);
    EXPECT_EQ(info.dwInfo72, 0x1234u);
    // The sim's --info-byte4 value lands in bInfo88 and --info-byte5 in dwInfo84.
    EXPECT_EQ(info.bInfo88, 5);
    EXPECT_EQ(info.dwInfo84, 6u);
    for (uint8_t byte : info.reserved4) EXPECT_EQ(byte, 0);

    // The last error is stored per connection and reads back unchanged.
    KSCSetLastError(handle_, 0x10000015);
    EXPECT_EQ(Error(), 0x10000015u);

    const simkit::Json record = Finish();
    // Only connect, system information and close reach the organizer; configuration and last-error
    // calls stay local.
    const std::vector<std::string> expected = {"0x01", "0x02", "0x04"};
    EXPECT_EQ(Commands(record), expected);
}

// The two 0x02 commands are Link's and the one after the baud change, so setting the baud rate
// puts nothing on the line.
TEST_F(LinkTest, SetBaudRateSendsNothingToTheOrganizer) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(KSCSetBaudRate(handle_, 19200), 1u) << std::hex << Error();
    KSCSYSINFO info{};
    ASSERT_EQ(KSCGetSystemInfo(handle_, &info), 1u) << "the link still works";
    const std::vector<std::string> expected = {"0x01", "0x02", "0x02", "0x04"};
    EXPECT_EQ(Commands(Finish()), expected);
}

// An 8-byte code is refused with KSC_ERR_INVALID_HANDLE before any traffic, so the sim records
// just the two 2-byte codes. "XY" reaches the organizer, which rejects it with KSC_ERR_REFUSED.
TEST_F(LinkTest, UnlockSendsTheCodeAndRefusesLongOnesWithoutTraffic) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--unlock-code", "AB"}));
    EXPECT_EQ(KSCUnlockTerm(handle_, "ABCDEFGH", 8), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_HANDLE);
    EXPECT_EQ(KSCUnlockTerm(handle_, "AB", 2), 1u) << std::hex << Error();
    EXPECT_EQ(KSCUnlockTerm(handle_, "XY", 2), 0u);
    EXPECT_EQ(Error(), KSC_ERR_REFUSED);
    const simkit::Json record = Finish();
    ASSERT_EQ(record["unlock_codes"].size(), 2u);
    EXPECT_EQ(record["unlock_codes"][0].AsString(), "AB");
    EXPECT_EQ(record["unlock_codes"][1].AsString(), "XY");
}

// After Finish the old handle reads KSC_ERR_DEAD_HANDLE. The failed calls on it set the thread's
// last error, read through a null handle, to KSC_ERR_INVALID_HANDLE. KSCSetLastError with a null
// handle writes that same thread value.
TEST_F(LinkTest, LastErrorOfDeadAndNullHandles) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    KSCHANDLE closed = handle_;
    Finish();
    EXPECT_EQ(KSCGetLastError(closed), KSC_ERR_DEAD_HANDLE);
    KSCSYSINFO info{};
    EXPECT_EQ(KSCGetSystemInfo(closed, &info), 0u);
    EXPECT_EQ(KSCGetLastError(nullptr), KSC_ERR_INVALID_HANDLE);
    EXPECT_EQ(KSCBreak(closed), 0u);
    EXPECT_EQ(KSCClosePort(closed), 0u);
    KSCSetLastError(nullptr, 0x10000009);
    EXPECT_EQ(KSCGetLastError(nullptr), 0x10000009u);
}

// A C++ exception inside the library ends the call with a failure code and the last error set;
// it never unwinds into the caller, and the connection stays usable.
TEST_F(LinkTest, EscapingExceptionsFailTheCallAndSetTheLastError) {
    // The sim gets a GX entry for the throwing-heap case below.
    StartSim({"--gx-entry", "0x0110:3"});
    // One exception is armed for the next shielded call; KSCOpenPort fails and, with no connection
    // yet, the code goes to the thread's last error.
    platform::testing::ThrowInNextShield(platform::Escape::OutOfMemory);
    EXPECT_EQ(KSCOpenPort(kMode), nullptr);
    EXPECT_EQ(KSCGetLastError(nullptr), KSC_ERR_NO_MEMORY) << "no connection: the thread's last error";
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Link());

    struct Case {
        platform::Escape escape;
        uint32_t code;
    };
    // Each escape kind maps to its own code: OutOfMemory to KSC_ERR_NO_MEMORY, Internal to
    // KSC_ERR_FAILED. The call right after succeeds, so the failed call released its lock.
    for (const Case c :
         {Case{platform::Escape::OutOfMemory, KSC_ERR_NO_MEMORY}, Case{platform::Escape::Internal, KSC_ERR_FAILED}}) {
        platform::testing::ThrowInNextShield(c.escape);
        KSCSYSINFO info{};
        EXPECT_EQ(KSCGetSystemInfo(handle_, &info), 0u);
        EXPECT_EQ(Error(), c.code) << "the connection's last error";
        EXPECT_EQ(KSCGetSystemInfo(handle_, &info), 1u) << "the lock is free and the link works";
    }

    // A caller's result heap that throws, deep inside a command.
    KSCHEAP throwing{[](KSCHEAP*, size_t) -> void* { throw std::bad_alloc(); },
                     [](KSCHEAP*, void*, size_t) -> void* { throw std::bad_alloc(); }, nullptr};
    KSCSYSINFOGX gx{};
    // A bad_alloc thrown by the caller's heap ends the call with KSC_ERR_NO_MEMORY instead of
    // unwinding into the test.
    EXPECT_EQ(KSCGetSystemInfoGX(handle_, &throwing, &gx), 0u);
    EXPECT_EQ(Error(), KSC_ERR_NO_MEMORY);

    // The three 0x02 commands are Link's and the two successful retries; the GX call shows no
    // command of its own either.
    const std::vector<std::string> expected = {"0x01", "0x02", "0x02", "0x02", "0x04"};
    EXPECT_EQ(Commands(Finish()), expected) << "the refused calls sent nothing";
}

// Only one open port per process: the second open gives KSC_ERR_PORT_BUSY on the thread, and the
// first handle keeps working.
TEST_F(LinkTest, SecondOpenInTheProcessIsRefusedAndTheFirstStaysUsable) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(KSCOpenPort(kMode), nullptr);
    EXPECT_EQ(KSCGetLastError(nullptr), KSC_ERR_PORT_BUSY);
    KSCSYSINFO info{};
    EXPECT_EQ(KSCGetSystemInfo(handle_, &info), 1u) << std::hex << Error();
    Finish();
}

// 128 extra spaces push the mode past what the port record holds; this and a null mode both give
// KSC_ERR_INVALID_PARAM.
TEST_F(LinkTest, ModeLongerThanTheRecordHoldsIsRefused) {
    StartSim();
    const std::string mode = std::string(kMode) + std::string(128, ' ');
    EXPECT_EQ(KSCOpenPort(mode.c_str()), nullptr);
    EXPECT_EQ(KSCGetLastError(nullptr), KSC_ERR_INVALID_PARAM);
    EXPECT_EQ(KSCOpenPort(nullptr), nullptr);
    EXPECT_EQ(KSCGetLastError(nullptr), KSC_ERR_INVALID_PARAM);
}

// On a silent line the wait would last its full 20 s. Without StartSim the clock is real, so
// finishing under 5 s shows the break from the Canceller ended it.
TEST_F(LinkTest, BreakFromAnotherThreadEndsTheWait) {
    ASSERT_NO_FATAL_FAILURE(StartSilentLine());
    ASSERT_NO_FATAL_FAILURE(Open());
    KSCCONNECTINFO connection{KSC_CONNECTINFO_SIZE, 0, {}};
    const auto start = std::chrono::steady_clock::now();
    {
        Canceller cancel(handle_);
        EXPECT_EQ(KSCWaitConnection(handle_, 20000, &connection), 0u);
    }
    EXPECT_EQ(Error(), KSC_ERR_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// "silence:3" makes the sim stop answering after it accepts the put command, so the put blocks
// until the break.
TEST_F(LinkTest, BreakFromAnotherThreadEndsAPut) {
    // The organizer falls silent after accepting the put command.
    ASSERT_NO_FATAL_FAILURE(Connect({"--fault", "silence:3"}));
    TestRecord memo({"\x01", "Title", "Body"});
    {
        Canceller cancel(handle_);
        EXPECT_EQ(KSCPutRecordData(handle_, KSC_APP_MEMO, memo.get()), 0u);
    }
    EXPECT_EQ(Error(), KSC_ERR_CANCELLED);
    // The organizer is silent, so closing the connection is skipped and only the port is closed.
    Finish(false);
}

// Under the manual clock, waits pass at once, so the 120 s time-out costs no real time. The
// elapsed test time must lie between 120000 and 125000 ms.
TEST_F(LinkTest, NoOrganizerTimesOutAfterTheWaitTime) {
    ASSERT_NO_FATAL_FAILURE(StartSilentLine());
    ASSERT_NO_FATAL_FAILURE(Open());
    ClockScope clock;
    const uint32_t start = clock.Now();
    KSCCONNECTINFO connection{KSC_CONNECTINFO_SIZE, 0, {}};
    EXPECT_EQ(KSCWaitConnection(handle_, 120000, &connection), 0u);
    EXPECT_EQ(Error(), KSC_ERR_TIMEOUT);
    const uint32_t elapsed = clock.Now() - start;
    EXPECT_GE(elapsed, 120000u);
    EXPECT_LT(elapsed, 125000u);
    KSCCONF config{};
    ASSERT_EQ(KSCGetConfig(handle_, &config), 1u);
    // 4500 is the write time-out set in Open; the failed wait puts it back.
    EXPECT_EQ(config.dwWriteTimeout, 4500u) << "a failed wait restores the write time-out";
}

// An RV packet as the organizer sends it.
std::string Packet(uint8_t kind, uint16_t code, const std::string& data) {
    // The layout is kind byte, code high byte then low byte, and data length low byte then high
    // byte, followed by the data and a 16-bit sum. For example, Packet(0x01, 0x0004, "") is 01 00
    // 04 00 00 04 00, seven bytes, with a sum of 4.
    std::string packet{static_cast<char>(kind), static_cast<char>(code >> 8), static_cast<char>(code & 0xFF),
                       static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8)};
    packet += data;
    uint16_t sum = 0;
    // The kind byte is left out of the sum. The cast wraps the sum modulo 65536, and it is
    // appended low byte first.
    for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(packet[i]));
    packet += static_cast<char>(sum & 0xFF);
    packet += static_cast<char>(sum >> 8);
    return packet;
}

// A reply the test sends as the organizer, and what the command makes of it.
struct ReplyCase {
    // Payload of the organizer's answer packet.
    std::string data;
    // What the call under test must return.
    uint32_t result;
    // What the last error must read afterwards.
    uint32_t error;
};

// The organizer's first packet of the connection wait, and what the wait makes of it.
struct FirstPacket {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    ReplyCase reply;
    const char* why;
};

// Only the name is printed, so test output shows the row name rather than the raw bytes.
void PrintTo(const FirstPacket& row, std::ostream* out) {
    *out << row.name;
}

class FirstPacketTest : public LinkTest, public ::testing::WithParamInterface<FirstPacket> {};

// The test plays the organizer on a bare line, echo included, on real time: its calls come
// half a second apart, as the organizer's do, and the port is reopened inside the wait.
TEST_P(FirstPacketTest, FirstPacketOfTheOrganizerMustCarryTwoDataBytes) {
    const FirstPacket& row = GetParam();
    SCOPED_TRACE(row.why);
    ASSERT_NO_FATAL_FAILURE(StartSilentLine());
    ASSERT_NO_FATAL_FAILURE(Open());
    // Stays 2 if the thread never assigns, which matches neither expected result.
    uint32_t result = 2;
    std::thread wait([&] {
        KSCCONNECTINFO connection{KSC_CONNECTINFO_SIZE, 0, {}};
        result = KSCWaitConnection(handle_, 10000, &connection);
    });
    std::string answer;
    // The port is reopened inside the wait: call until the PC answers.
    for (int call = 0; call < 20 && answer.empty(); ++call) {
        EXPECT_TRUE(silentLine_->Send(std::string("\x00\x05", 2)));
        answer = silentLine_->Receive(2, 500);
    }
    // The PC accepts the call with these two bytes.
    EXPECT_EQ(answer, std::string("\x00\x16", 2));
    EXPECT_TRUE(silentLine_->Send(answer));  // the cable's echo
    // The first packet carries code 0xF100 and the row's data. The rows show that two data bytes
    // succeed, while three or none give KSC_ERR_MALFORMED_PACKET.
    EXPECT_TRUE(silentLine_->Send(Packet(0x01, 0xF100, row.reply.data)));
    wait.join();
    EXPECT_EQ(result, row.reply.result);
    EXPECT_EQ(Error(), row.reply.error);
}

// Each row runs as its own test named after its name field.
INSTANTIATE_TEST_SUITE_P(
    LinkTest, FirstPacketTest,
    ::testing::Values(
        FirstPacket{"two_bytes", {std::string("\x00\x92", 2), 1, 0}, "the model code: the organizer is there"},
        FirstPacket{"three_bytes",
                    {std::string("\x00\x92\x01", 3), 0, KSC_ERR_MALFORMED_PACKET},
                    "a byte too many is no model code"},
        FirstPacket{"none", {std::string(), 0, KSC_ERR_MALFORMED_PACKET}, "an empty packet carries no model code"}),
    [](const ::testing::TestParamInfo<FirstPacket>& info) { return std::string(info.param.name); });

// The test plays the organizer for one close per case: an answer packet with one data byte is
// malformed, and an empty one succeeds.
TEST_F(LinkTest, CloseConnectionWantsAPlainAnswerPacket) {
    ASSERT_NO_FATAL_FAILURE(StartSilentLine());
    ASSERT_NO_FATAL_FAILURE(Open());
    const ReplyCase cases[] = {{std::string("\x01", 1), 0, KSC_ERR_MALFORMED_PACKET}, {std::string(), 1, 0}};
    for (const auto& c : cases) {
        uint32_t result = 2;
        std::thread close([&] { result = KSCCloseConnection(handle_, 0, nullptr); });
        // Organizer side of one command: echo the PC's call, accept it, echo the packet, answer.
        const std::string call = silentLine_->Receive(2, 2000);
        EXPECT_EQ(call, std::string("\x00\x05", 2));
        // The line echoes the PC's call, then the organizer accepts it.
        EXPECT_TRUE(silentLine_->Send(call + std::string("\x00\x16", 2)));
        // Seven bytes is a command packet with no data: 5 header bytes plus 2 sum bytes.
        const std::string command = silentLine_->Receive(7, 2000);
        EXPECT_EQ(command, Packet(0x01, 0x0004, ""));
        // The command packet is echoed back, then followed by the answer.
        EXPECT_TRUE(silentLine_->Send(command + Packet(0x01, 0xF100, c.data)));
        close.join();
        EXPECT_EQ(result, c.result) << c.data.size() << " data bytes";
        EXPECT_EQ(Error(), c.error) << c.data.size() << " data bytes";
    }
}

// The device is reached through a link the test removes after stopping the sim, so every reopen
// inside the wait fails.
TEST_F(LinkTest, WaitFailsWhenThePortCannotBeReopened) {
    StartSim();
    // COM1 through a link of the test's own, removed with the organizer: a pseudo-terminal of
    // the same number that another test opens meanwhile cannot take its place.
    const std::string device = home_.Path() + "/com1";
    ksctest::Link(sim_->Device(), device);
    ::setenv("COM1_DEVICE", device.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    sim_->Stop();  // the pseudo-terminal goes away once the port lets go of it
    std::filesystem::remove(device);
    ClockScope clock;
    const uint32_t start = clock.Now();
    KSCCONNECTINFO connection{KSC_CONNECTINFO_SIZE, 0, {}};
    EXPECT_EQ(KSCWaitConnection(handle_, 120000, &connection), 0u);
    EXPECT_EQ(Error(), KSC_ERR_PORT_BUSY);
    // The wait gives up after a fixed 2500 ms of test time, far short of its 120 s, and reports
    // KSC_ERR_PORT_BUSY.
    EXPECT_EQ(clock.Now() - start, 5 * 100u + 4 * 500u);
    KSCSYSINFO info{};
    EXPECT_EQ(KSCGetSystemInfo(handle_, &info), 0u) << "no port is left";
    // Closing still succeeds. Nulling handle_ keeps TearDown from closing it a second time.
    EXPECT_EQ(KSCClosePort(handle_), 1u);
    handle_ = nullptr;
}

// The loop repeats until this process's open is refused with KSC_ERR_PORT_BUSY while the C client
// holds the port, at most 20 attempts.
TEST_F(LinkTest, PortHeldByAnotherProcessIsInUse) {
    ASSERT_NO_FATAL_FAILURE(StartSilentLine());
    // The C client opens the port and then waits for an organizer that never calls. Should
    // this process open the port first, the client gives up and is started again.
    const std::vector<std::string> client = {platform::ProgramFolder() + "/ksc_c_client", kMode};
    std::optional<platform::Process> holder;
    bool refused = false;
    for (int attempt = 0; attempt < 20 && !refused; ++attempt) {
        // A client is started when none has been started yet or the previous one has exited.
        if (!holder || holder->PollExitCode()) holder = platform::Process::Start(client);
        ASSERT_TRUE(holder);
        // The sleep gives the client time to open the port first.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        KSCHANDLE handle = KSCOpenPort(kMode);
        // Winning the race means the client will give up; the port is closed and the next attempt
        // restarts the client.
        if (handle) {
            KSCClosePort(handle);
            continue;
        }
        refused = KSCGetLastError(nullptr) == KSC_ERR_PORT_BUSY;
        // Any other refusal code is a failure.
        if (!refused) ADD_FAILURE() << std::hex << KSCGetLastError(nullptr);
    }
    EXPECT_TRUE(refused);
    ::kill(holder->Pid(), SIGTERM);
    // The terminated client is reaped.
    holder->Wait();
}

// The C client runs the whole sequence itself. The stored body is "FFFF" then a category byte of
// 01 and two zero-terminated texts, and the organizer gives it id 40.
TEST_F(LinkTest, CProgramLoadsARecord) {
    StartSim({"--first-id", "40"});
    auto client = platform::Process::Start({platform::ProgramFolder() + "/ksc_c_client", kMode});
    ASSERT_TRUE(client);
    EXPECT_EQ(client->Wait(), 0);
    const simkit::Json record = sim_->Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    ASSERT_EQ(record["records_put"].size(), 1u);
    EXPECT_EQ(record["records_put"][0]["app"].AsString(), "0x0300");
    EXPECT_EQ(record["records_put"][0]["id"].AsInt(), 40);
    EXPECT_EQ(record["records_put"][0]["body"].AsString(),
              "FFFF01" + HexText("From C") + "00" + HexText("A memo put by a C program") + "00");
}

}  // namespace
