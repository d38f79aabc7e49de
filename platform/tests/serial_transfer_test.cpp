// Serial port transfers on a pseudo-terminal: the idle callback on the test clock, wake events
// ending blocked reads and writes, framed reads, hang-ups.
#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/serial.hpp"
#include "platform_test/blocked_call.hpp"

namespace {

using platform::Deadline;
using platform::TransferEnd;
using platform::TransferResult;
using platform::TransferWaits;
using platform::Wake;
using platform::WakeEvent;

class SerialTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.Valid());
        ASSERT_TRUE(port.Open(line.DevicePath()));
        ASSERT_TRUE(port.Configure({}));
    }
    void TearDown() override { platform::SetClock(nullptr); }

    // Sends bytes and waits in real time, whatever the clock, until the port has them queued.
    void Arrive(const std::string& bytes) {
        const int before = port.InputQueued();
        ASSERT_TRUE(line.Send(bytes));
        while (port.InputQueued() < before + static_cast<int>(bytes.size())) {
            pollfd input{port.Fd(), POLLIN, 0};
            ASSERT_EQ(::poll(&input, 1, 2000), 1);
            std::this_thread::yield();
        }
    }

    platform::PseudoTerminal line;
    platform::SerialPort port;
};

TEST_F(SerialTransferTest, IdleRunsEveryIntervalWhileAReadWaitsAndMaySetTheCancel) {
    platform::ManualClock clock(1000, /*realGraceMs=*/0);
    platform::SetClock(&clock);
    WakeEvent cancel;
    const Wake wakes[] = {{&cancel, false}};
    std::vector<uint32_t> ticks;
    char buffer[8];

    // Nothing arrives: the idle call comes at 50, 100 and 150 ms, then the deadline.
    TransferResult result = port.Read(buffer, sizeof buffer, 1, Deadline(200),
                                      TransferWaits(wakes, [&] { ticks.push_back(clock.TickMs()); }));
    EXPECT_EQ(result.end, TransferEnd::TimedOut);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{1050, 1100, 1150}));

    // A Cancel pressed while the user interface is pumped ends the wait as the call returns.
    ticks.clear();
    const uint32_t start = clock.TickMs();
    result = port.Read(buffer, sizeof buffer, 1, Deadline(1000), TransferWaits(wakes, [&] {
                           ticks.push_back(clock.TickMs());
                           if (ticks.size() == 3) cancel.Set();
                       }));
    EXPECT_EQ(result.end, TransferEnd::Woken);
    EXPECT_EQ(result.wake, 0u);
    EXPECT_EQ(result.bytes, 0u);
    EXPECT_EQ(clock.TickMs() - start, 3 * platform::kIdleIntervalMs);
    EXPECT_TRUE(cancel.IsSet());  // a cancel is left set for every wait that watches it

    // A wait for the queue to empty, or for a wake alone, runs it too.
    cancel.Clear();
    ticks.clear();
    result = platform::AwaitWake(Deadline(100), TransferWaits(
                                                    wakes, [&] { ticks.push_back(clock.TickMs()); }, 20));
    EXPECT_EQ(result.end, TransferEnd::TimedOut);
    EXPECT_EQ(ticks.size(), 4u);
}

TEST_F(SerialTransferTest, FramedReadKeepsWhatArrivedWhileTheIdleCallRuns) {
    platform::ManualClock clock;  // its real grace lets the far end's bytes arrive
    platform::SetClock(&clock);
    Arrive("ab");
    char frame[4] = {};
    int idleCalls = 0;
    // The far end sends the rest of the frame while the idle call runs.
    TransferResult result = port.Read(frame, sizeof frame, sizeof frame, Deadline(5000), TransferWaits({}, [&] {
                                          if (++idleCalls == 2) {
                                              EXPECT_TRUE(line.Send("cd"));
                                          }
                                      }));
    ASSERT_EQ(result.end, TransferEnd::Complete);
    EXPECT_EQ(result.bytes, 4u);
    EXPECT_EQ(std::string(frame, 4), "abcd");
    EXPECT_GE(idleCalls, 2);

    // A frame cut short by the deadline: the bytes that came are in the buffer and counted.
    Arrive("xy");
    result = port.Read(frame, sizeof frame, sizeof frame, Deadline(300));
    EXPECT_EQ(result.end, TransferEnd::TimedOut);
    EXPECT_EQ(result.bytes, 2u);
    EXPECT_EQ(std::string(frame, 2), "xy");
}

TEST_F(SerialTransferTest, WakesAreLookedAtBeforeEveryAttemptInListOrder) {
    WakeEvent closing;
    WakeEvent brk;
    const Wake wakes[] = {{&closing, false}, {&brk, true}};
    Arrive("queued");
    char buffer[16];
    const struct {
        const char* why;
        bool closingSet;
        bool breakSet;
        size_t wake;
        bool breakLeftSet;
    } cases[] = {
        {"a break is taken by the transfer it ends", false, true, 1, false},
        {"a close is left set for every other transfer", true, false, 0, false},
        {"the first in the list wins and the later one stays", true, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        closing.Clear();
        brk.Clear();
        if (c.closingSet) closing.Set();
        if (c.breakSet) brk.Set();
        const std::function<TransferResult()> transfers[] = {
            [&] { return port.Read(buffer, sizeof buffer, 1, Deadline(1000), TransferWaits(wakes)); },
            [&] { return port.Write("x", 1, Deadline(1000), TransferWaits(wakes)); },
            [&] { return port.AwaitInput(Deadline(1000), TransferWaits(wakes)); },
            [&] { return port.Drain(Deadline(1000), TransferWaits(wakes)); },
        };
        for (const auto& transfer : transfers) {
            const TransferResult result = transfer();
            EXPECT_EQ(result.end, TransferEnd::Woken);
            EXPECT_EQ(result.wake, c.wake);
            EXPECT_EQ(result.bytes, 0u);
            if (c.breakSet && !c.closingSet) {
                EXPECT_FALSE(brk.IsSet());
                brk.Set();  // for the next transfer
            }
        }
        EXPECT_EQ(closing.IsSet(), c.closingSet);
        EXPECT_EQ(brk.IsSet(), c.breakLeftSet || (c.breakSet && !c.closingSet));
        EXPECT_EQ(port.InputQueued(), 6) << "a transfer that a wake ended took bytes";
    }
    // A deadline already passed ends the call before it reads.
    closing.Clear();
    brk.Clear();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 1, Deadline(0)).end, TransferEnd::TimedOut);
    EXPECT_EQ(port.InputQueued(), 6);
    const TransferResult waiting = port.AwaitInput(Deadline(1000));
    EXPECT_TRUE(waiting.Complete());
    EXPECT_EQ(waiting.bytes, 6u);
}

TEST_F(SerialTransferTest, CancelBreakAndCloseEndABlockedReadAndABlockedWrite) {
    WakeEvent cancel;
    WakeEvent brk;
    WakeEvent closing;
    const Wake wakes[] = {{&closing, false}, {&brk, true}, {&cancel, false}};
    const std::vector<char> data(1 << 20, 'w');  // more than the line holds: the write blocks
    const struct {
        const char* name;
        WakeEvent* event;
        size_t index;
    } cases[] = {{"close", &closing, 0}, {"break", &brk, 1}, {"cancel", &cancel, 2}};
    for (const auto& c : cases) {
        for (const bool reading : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (reading ? " read" : " write"));
            // A line of its own, so that nothing a previous row wrote is left in it.
            platform::PseudoTerminal far;
            platform::SerialPort near;
            ASSERT_TRUE(near.Open(far.DevicePath()));
            ASSERT_TRUE(near.Configure({}));
            char buffer[16];
            platform_test::BlockedCall<TransferResult> call([&] {
                const Deadline noLimit(Deadline::kNoLimit);
                return reading ? near.Read(buffer, sizeof buffer, 1, noLimit, TransferWaits(wakes))
                               : near.Write(data.data(), data.size(), noLimit, TransferWaits(wakes));
            });
            ASSERT_TRUE(call.WaitUntilBlocked());
            ASSERT_TRUE(c.event->Set());
            const auto result = call.Get();
            ASSERT_TRUE(result) << "the wake did not end a blocked transfer";
            EXPECT_EQ(result->end, TransferEnd::Woken);
            EXPECT_EQ(result->wake, c.index);
            if (!reading) {
                EXPECT_GT(result->bytes, 0u);  // what went out before it blocked
            }
            EXPECT_EQ(c.event->IsSet(), c.event != &brk);  // a break is used up
            c.event->Clear();
        }
    }
}

TEST_F(SerialTransferTest, HangUpEndsEveryTransferAtOnce) {
    line.CloseMaster();
    char buffer[16];
    const Deadline noLimit(Deadline::kNoLimit);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 1, noLimit).end, TransferEnd::HungUp);
    EXPECT_EQ(port.AwaitInput(noLimit).end, TransferEnd::HungUp);
    EXPECT_EQ(port.Write("x", 1, noLimit).end, TransferEnd::HungUp);
    EXPECT_EQ(port.AwaitHangUp(noLimit).end, TransferEnd::HungUp);
}

TEST_F(SerialTransferTest, WritesGoOutWhole) {
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    platform_test::BlockedCall<std::string> farEnd([&] { return line.Receive(data.size(), 5000); });
    const TransferResult result = port.Write(data.data(), data.size(), Deadline(5000));
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(result.bytes, data.size());
    EXPECT_TRUE(port.Drain(Deadline(5000)).Complete());
    EXPECT_EQ(farEnd.Get(std::chrono::seconds(5)), data);
}

}  // namespace
