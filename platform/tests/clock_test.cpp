#include "platform/clock.hpp"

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
    platform::SleepMs(360000);  // six minutes, at once
    EXPECT_EQ(platform::TickMs(), 361000u);
    clock.Advance(5);
    EXPECT_EQ(platform::TickMs(), 361005u);
}

TEST(ClockTest, ManualClockTickWrapsLikeA32BitCounter) {
    platform::ManualClock clock(0xFFFFFFF0u, 0);
    clock.Advance(0x20);
    EXPECT_EQ(clock.TickMs(), 0x10u);
}

TEST(ClockTest, ManualPollJumpsTheTimeOutWhenNothingIsReady) {
    platform::ManualClock clock(0, 1);
    int fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd entry{fd, POLLIN, 0};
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
    pollfd none{-1, 0, 0};
    EXPECT_EQ(platform::CurrentClock().Poll(&none, 1, 1), 0);
}

}  // namespace
