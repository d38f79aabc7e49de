// Reads, writes, time-outs, purges and KSDBreak on one thread; the far end is the master side
// of the pseudo-terminal.
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "ksd_fixture.hpp"
#include "platform/clock.hpp"

namespace {

using ksd_test::KsdTest;
using ksd_test::LastError;
using Steady = std::chrono::steady_clock;

// Every test runs on the port opened at 19200 baud. SetUp asserts both steps, so no test body runs
// on a port that was not set up.
class KsdTransferTest : public KsdTest {
protected:
    void SetUp() override {
        KsdTest::SetUp();
        ASSERT_NE(OpenPort(), nullptr) << std::hex << LastError();
        ASSERT_EQ(driver.SetBaudRate(port, 19200), 1u);
    }

    // Sends bytes from the far end and waits until the port has them all queued.
    void Arrive(const std::string& bytes) {
        ASSERT_TRUE(line.Send(bytes));
        uint32_t queued = 0;
        do {
            // A null buffer of size 0 takes nothing and reports through count how many bytes are
            // queued. Looping until that reaches bytes.size() makes sure every sent byte is in the
            // port before the test reads.
            ASSERT_EQ(driver.Read(port, nullptr, 0, 0, &queued, 2000), 1u) << std::hex << LastError();
        } while (queued < bytes.size());
    }

    std::string ReadOnce(uint32_t size, uint32_t wanted, uint32_t timeoutMs = 2000) {
        // 16 guard bytes of '#' past size catch a driver that writes beyond the size it was given.
        std::vector<char> buffer(size + 16, '#');
        uint32_t count = 0xDEAD;
        // A failed read returns the marker "<failed>" rather than data, and callers compare
        // against it.
        if (driver.Read(port, buffer.data(), size, wanted, &count, timeoutMs) != 1) return "<failed>";
        EXPECT_EQ(buffer[size], '#') << "read past the buffer";
        return std::string(buffer.data(), count);
    }
};

TEST_F(KsdTransferTest, ReadReturnsAtOnceWithWhatArrived) {
    Arrive("0123456789");
    EXPECT_EQ(ReadOnce(100, 100), "0123456789");

    Arrive("abcdefghij");
    EXPECT_EQ(ReadOnce(100, 4), "abcd");  // the wanted count limits the read
    EXPECT_EQ(ReadOnce(3, 0), "efg");     // wanted 0: the buffer size does
    EXPECT_EQ(ReadOnce(2, 50), "hi");     // never past the buffer, whatever is wanted
    EXPECT_EQ(ReadOnce(100, 0), "j");
}

TEST_F(KsdTransferTest, ReadWaitsForTheFirstBytes) {
    // The far end may send before or after the read starts. With KSD_INFINITE and wanted 16, a
    // read returns once some bytes are there, so the loop gathers "late" over one or more reads.
    std::thread farEnd([&] { line.Send("late"); });
    std::string got;
    while (got.size() < 4) {
        const std::string part = ReadOnce(16, 16, KSD_INFINITE);
        ASSERT_NE(part, "<failed>") << std::hex << LastError();
        got += part;
    }
    farEnd.join();
    EXPECT_EQ(got, "late");
}

TEST_F(KsdTransferTest, TimeOutZeroFailsBeforeReadingOrWriting) {
    Arrive("xyz");
    char buffer[8];
    uint32_t count = 77;
    // A time-out of 0 fails with KSD_ERR_TIMEOUT and sets count to 0, even with 3 bytes already
    // queued.
    EXPECT_EQ(driver.Read(port, buffer, sizeof buffer, 0, &count, 0), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(driver.Read(port, nullptr, 0, 0, &count, 0), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
    EXPECT_EQ(driver.Write(port, "out", 3, &count, 0), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
    EXPECT_EQ(count, 0u);
    // Nothing was taken off the line nor put on it.
    EXPECT_EQ(ReadOnce(8, 0), "xyz");
    EXPECT_EQ(line.Receive(1, 50), "");
}

TEST_F(KsdTransferTest, TimeOutsRunOnTheSuiteClock) {
    // The manual clock replaces the clock the driver times against. Long time-outs must pass on it
    // while less than 5 real seconds go by.
    platform::ManualClock clock;
    platform::SetClock(&clock);
    const uint32_t before = clock.TickMs();
    const auto started = Steady::now();

    char buffer[8];
    uint32_t count = 0;
    EXPECT_EQ(driver.Read(port, buffer, sizeof buffer, 0, &count, 120000), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
    EXPECT_GE(clock.TickMs() - before, 120000u);

    EXPECT_EQ(driver.Read(port, nullptr, 0, 0, &count, 60000), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
    // Worked: the first read waits 120000 ms and the queue wait 60000 ms, so the clock must have
    // moved at least 180000 ms from before.
    EXPECT_GE(clock.TickMs() - before, 180000u);
    EXPECT_LT(Steady::now() - started, std::chrono::seconds(5));
}

TEST_F(KsdTransferTest, WriteTimeOutReportsWhatWentOut) {
    platform::ManualClock clock;
    platform::SetClock(&clock);
    // The far end reads nothing, so the line fills up.
    const std::vector<char> data(1 << 20, 'w');
    uint32_t count = 0;
    // With the far end silent, the 3000 ms limit runs out partway through. The write must fail
    // with a count above 0 and below 1048576.
    EXPECT_EQ(driver.Write(port, data.data(), data.size(), &count, 3000), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
    ASSERT_GT(count, 0u);
    ASSERT_LT(count, data.size());
    // Exactly the reported bytes are on the line.
    EXPECT_EQ(line.Receive(count).size(), count);
    EXPECT_EQ(line.Receive(1, 50), "");
}

TEST_F(KsdTransferTest, WriteSendsEverythingAndCounts) {
    uint32_t count = 0;
    // The 11 bytes include 0x00 and the XON/XOFF characters 0x11 and 0x13, and all must reach the
    // far end as they are.
    ASSERT_EQ(driver.Write(port, "\x00\x05hello\r\n\x11\x13", 11, &count, 2000), 1u);
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(line.Receive(11), std::string("\x00\x05hello\r\n\x11\x13", 11));  // raw bytes

    // A null buffer of size 0 is a successful empty write, but null with size 5 fails with
    // KSD_ERR_WRITE.
    ASSERT_EQ(driver.Write(port, nullptr, 0, &count, 2000), 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(driver.Write(port, nullptr, 5, &count, 2000), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_WRITE);
}

TEST_F(KsdTransferTest, BreakEndsTheNextTransferOnly) {
    Arrive("kept");
    char buffer[8];
    uint32_t count = 0;
    using Transfer = std::function<uint32_t()>;
    // The three transfer kinds a break can end: a read into a buffer, a write, and a queue wait
    // with a null buffer.
    const Transfer transfers[] = {
        [&] { return driver.Read(port, buffer, sizeof buffer, 0, &count, 2000); },
        [&] { return driver.Write(port, "w", 1, &count, 2000); },
        [&] { return driver.Read(port, nullptr, 0, 0, &count, 2000); },
    };
    for (const Transfer& transfer : transfers) {
        ASSERT_EQ(driver.Break(port), 1u);
        // Two breaks in a row still end only the next transfer, so breaks do not pile up.
        ASSERT_EQ(driver.Break(port), 1u);  // still one break
        EXPECT_EQ(transfer(), 0u);
        EXPECT_EQ(LastError(), KSD_ERR_BREAK);
    }
    // The bytes on the line were not taken by the broken reads, and the write sent nothing.
    EXPECT_EQ(line.Receive(1, 50), "");
    EXPECT_EQ(ReadOnce(8, 0), "kept");
    ASSERT_EQ(driver.Write(port, "ok", 2, &count, 2000), 1u);
    EXPECT_EQ(line.Receive(2), "ok");
}

TEST_F(KsdTransferTest, PurgesEmptyTheQueues) {
    platform::ManualClock clock;
    // Cleanup and PortInitialize must each empty the receive queue: a 1000 ms queue wait
    // afterwards times out instead of finding "stale". The manual clock is set only after Arrive
    // and the purge.
    for (auto purge : {driver.Cleanup, driver.PortInitialize}) {
        Arrive("stale");
        ASSERT_EQ(purge(port), 1u);
        platform::SetClock(&clock);
        uint32_t count = 0;
        EXPECT_EQ(driver.Read(port, nullptr, 0, 0, &count, 1000), 0u);
        EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
        platform::SetClock(nullptr);
    }
    Arrive("stale");
    // A baud change must drop queued bytes as well: the read that follows times out rather than
    // returning "stale".
    ASSERT_EQ(driver.SetBaudRate(port, 9600), 1u);  // purges too
    uint32_t count = 0;
    char buffer[8];
    platform::SetClock(&clock);
    EXPECT_EQ(driver.Read(port, buffer, sizeof buffer, 0, &count, 1000), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_TIMEOUT);
}

TEST_F(KsdTransferTest, FarEndHangingUpFailsTheReadAtOnce) {
    // With the master side closed, a read with KSD_INFINITE must fail with KSD_ERR_READ in under 2
    // seconds rather than wait.
    line.CloseMaster();
    const auto started = Steady::now();
    char buffer[8];
    uint32_t count = 0;
    EXPECT_EQ(driver.Read(port, buffer, sizeof buffer, 0, &count, KSD_INFINITE), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_READ);
    EXPECT_LT(Steady::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(driver.Close(port), 1u);
    port = nullptr;
}

}  // namespace
