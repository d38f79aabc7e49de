/*
 * Tests the clock that TickMs, SleepMs and Poll go through. The ManualClock tests check that
 * virtual time moves only when a sleep, or a poll with nothing ready, waits, and that it wraps
 * like a 32-bit counter. The time-scale tests check ParseTimeScale, check that a scaled
 * SystemClock ends waits in a fraction of real time with real waits rounded up, and check that a
 * child program takes its scale from its environment. ClockGuard installs a clock with SetClock
 * and restores the real one with SetClock(nullptr), however the test ends.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <optional>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform_test/support.hpp"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// Restores the real clock however the test ends.
struct ClockGuard {
    explicit ClockGuard(platform::Clock* clock) { platform::SetClock(clock); }
    ~ClockGuard() { platform::SetClock(nullptr); }
};

TEST(ClockTest, ManualClockAdvancesOnlyWhenWaiting) {
    platform::ManualClock clock(1000, 5);
    ClockGuard guard(&clock);
    EXPECT_EQ(platform::TickMs(), 1000u);
    // The sleep returns at once and adds its whole length: 1000 + 360000 = 361000.
    platform::SleepMs(360000);  // six minutes, at once
    EXPECT_EQ(platform::TickMs(), 361000u);
    clock.Advance(5);
    EXPECT_EQ(platform::TickMs(), 361005u);
}

TEST(ClockTest, ManualClockTickWrapsLikeA32BitCounter) {
    // 0xFFFFFFF0 + 0x20 is 0x1_0000_0010, of which the low 32 bits, 0x10, remain.
    platform::ManualClock clock(0xFFFFFFF0u, 0);
    clock.Advance(0x20);
    EXPECT_EQ(clock.TickMs(), 0x10u);
}

TEST(ClockTest, ManualPollJumpsTheTimeOutWhenNothingIsReady) {
    platform::ManualClock clock(0, 1);
    int fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd entry{fd, POLLIN, 0};
    // A fresh eventfd has a zero count, so nothing is readable and the clock jumps by the full
    // 120000 ms time-out.
    EXPECT_EQ(clock.Poll(&entry, 1, 120000), 0);
    EXPECT_EQ(clock.TickMs(), 120000u);

    uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_EQ(clock.Poll(&entry, 1, 120000), 1);
    EXPECT_TRUE(entry.revents & POLLIN);
    EXPECT_EQ(clock.TickMs(), 120000u);  // a ready descriptor costs no virtual time
    close(fd);
}

TEST(ClockTest, ManualPollSeesAPeerThatAnswersWithinTheGrace) {
    platform::ManualClock clock(0, 2000);
    int fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The write comes from another thread while the poll waits, and the poll must report it rather
    // than time out after 60000 ms.
    std::thread peer([fd] {
        uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    });
    pollfd entry{fd, POLLIN, 0};
    EXPECT_EQ(clock.Poll(&entry, 1, 60000), 1);
    peer.join();
    close(fd);
}

TEST(ClockTest, RealClockMovesAndIsRestored) {
    platform::ManualClock clock(7, 0);
    platform::SetClock(&clock);
    EXPECT_EQ(&platform::CurrentClock(), &clock);
    platform::SetClock(nullptr);
    EXPECT_NE(&platform::CurrentClock(), &clock);
    uint32_t before = platform::TickMs();
    platform::SleepMs(20);
    uint32_t elapsed = platform::TickMs() - before;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 2000u);
    // poll ignores an entry with a negative descriptor, so this call only waits out its 1 ms
    // time-out.
    pollfd none{-1, 0, 0};
    EXPECT_EQ(platform::CurrentClock().Poll(&none, 1, 1), 0);
}

}  // namespace

namespace {

// scale is ParseTimeScale's expected result in one test and the child's expected exit status in
// the other.
struct ScaleCase {
    const char* value;  // null: the variable is not set
    std::optional<uint32_t> scale;
    const char* why;
};

// Only plain digits with a value from 1 to 1000 make a scale; anything else gives nullopt.
TEST(TimeScaleTest, OnlyAPlainNumberFromOneToTheLargestIsAScale) {
    const ScaleCase cases[] = {
        {nullptr, std::nullopt, "not set: real time"},
        {"", std::nullopt, "empty"},
        {"0", std::nullopt, "time cannot stand still"},
        {"1", 1u, "real time, said explicitly"},
        {"10", 10u, "the tests' scale"},
        {"1000", 1000u, "the largest"},
        {"1001", std::nullopt, "beyond the largest"},
        {"99999999999999999999", std::nullopt, "a number that would wrap"},
        {"-10", std::nullopt, "a sign is not a digit"},
        {"+10", std::nullopt, "a sign is not a digit"},
        {" 10", std::nullopt, "a blank is not a digit"},
        {"10x", std::nullopt, "trailing text"},
        {"1e2", std::nullopt, "not written as a plain number"},
        {"ten", std::nullopt, "a word"},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(platform::ParseTimeScale(c.value), c.scale) << (c.value ? c.value : "(unset)") << ": " << c.why;
}

TEST(TimeScaleTest, AScaledClockPassesItsTimeInAFractionOfRealTime) {
    // At scale 10, clock time passes ten times as fast as real time, so 1000 clock ms take about
    // 100 real ms.
    platform::SystemClock clock(10);
    ClockGuard guard(&clock);
    EXPECT_EQ(clock.Scale(), 10u);

    auto realMs = [](auto since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    };
    auto started = std::chrono::steady_clock::now();
    uint32_t before = platform::TickMs();
    platform::SleepMs(1000);
    EXPECT_GE(platform::TickMs() - before, 1000u) << "a sleep ends only when its time has passed on the clock";
    EXPECT_GE(realMs(started), 100);
    EXPECT_LT(realMs(started), 900) << "a second of the clock took nearly a real second";

    int fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd entry{fd, POLLIN, 0};
    started = std::chrono::steady_clock::now();
    before = platform::TickMs();
    EXPECT_EQ(platform::CurrentClock().Poll(&entry, 1, 2000), 0);
    EXPECT_GE(platform::TickMs() - before, 2000u) << "a poll's time-out ends when its time has passed on the clock";
    EXPECT_LT(realMs(started), 1800);
    close(fd);
}

// A real wait is the clock time divided by the scale, rounded up: 11 gives 2, and 1 gives 1 rather
// than 0.
TEST(TimeScaleTest, RealWaitsAreRoundedUpSoThatNoWaitEndsEarly) {
    platform::SystemClock scaled(10);
    EXPECT_EQ(scaled.RealMs(0), 0);
    EXPECT_EQ(scaled.RealMs(1), 1);
    EXPECT_EQ(scaled.RealMs(10), 1);
    EXPECT_EQ(scaled.RealMs(11), 2);
    EXPECT_EQ(scaled.RealMs(60000), 6000);
    EXPECT_EQ(scaled.RealMs(-1), -1) << "no limit stays no limit";
    platform::SystemClock real;
    EXPECT_EQ(real.Scale(), 1u);
    EXPECT_EQ(real.RealMs(60000), 60000);
}

// A program takes its scale from its environment when it starts, and only a valid value
// shortens its time.
TEST(TimeScaleTest, AProgramRunsOnRealTimeUnlessItsEnvironmentSaysOtherwise) {
    const ScaleCase cases[] = {
        {nullptr, 1u, "not set"}, {"0", 1u, "not a scale"}, {"20x", 1u, "not a scale"},
        {"1", 1u, "real time"},   {"20", 20u, "shortened"},
    };
    for (const ScaleCase& c : cases) {
        platform_test::ScopedEnv variable(platform::kTimeScaleVariable,
                                          c.value ? std::optional<std::string>(c.value) : std::nullopt);
        // The child's "time-scale" mode exits with the scale it took, so its exit status is
        // compared with the expected scale. Every invalid value must give 1.
        auto child = platform::Process::Start({platform::ProgramFolder() + "/platform_test_child", "time-scale"});
        ASSERT_TRUE(child);
        EXPECT_EQ(child->Wait(), static_cast<int>(*c.scale)) << (c.value ? c.value : "(unset)") << ": " << c.why;
    }
}

}  // namespace
