// Post from worker threads, timers on the platform clock, and RunUntil, on both back-ends.
#include "backends.hpp"

#include "platform/clock.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Each back-end behind the same contract; the terminal one on a pseudo-terminal.
class EventLoopTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
            termios raw{};
            tcgetattr(slave_, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave_, TCSANOW, &raw);
            ui_ = ui::detail::CreateTerminalUi(slave_, slave_);
        } else {
            ui_ = ui::detail::CreateBatchUi({"ui_tests", "", "", 1, 2});
        }
    }
    void TearDown() override {
        ui_.reset();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        platform::SetClock(nullptr);
    }

    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<ui::Ui> ui_;
};

TEST_P(EventLoopTest, WorkPostedFromWorkersRunsOnTheUiThreadInOrder) {
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> ran;
    std::atomic<bool> wrongThread{false};
    // Two workers post concurrently; each one's work keeps its own order.
    auto worker = [&](int base) {
        for (int i = 0; i < 100; ++i)
            ui_->Post([&, value = base + i] {
                if (std::this_thread::get_id() != uiThread) wrongThread = true;
                ran.push_back(value);
            });
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1000);
    ui_->RunUntil([&] { return ran.size() == 200; });
    first.join();
    second.join();
    EXPECT_FALSE(wrongThread);
    std::vector<int> fromFirst, fromSecond;
    for (int value : ran) (value < 1000 ? fromFirst : fromSecond).push_back(value);
    ASSERT_EQ(fromFirst.size(), 100u);
    ASSERT_EQ(fromSecond.size(), 100u);
    EXPECT_TRUE(std::is_sorted(fromFirst.begin(), fromFirst.end()));
    EXPECT_TRUE(std::is_sorted(fromSecond.begin(), fromSecond.end()));
}

TEST_P(EventLoopTest, APostWakesABlockedLoopAtOnce) {
    // No timer exists, so only the post can end this wait; the worker posts once the loop
    // has started waiting (it saw the first round's flag).
    std::atomic<bool> looping{false};
    bool done = false;
    std::thread worker([&] {
        while (!looping) std::this_thread::yield();
        ui_->Post([&] { done = true; });
    });
    ui_->RunUntil([&] {
        looping = true;
        return done;
    });
    worker.join();
    EXPECT_TRUE(done);
}

TEST_P(EventLoopTest, TimersTickOnThePlatformClockUntilDestroyed) {
    platform::ManualClock clock(5000, 0);
    platform::SetClock(&clock);
    int fast = 0;
    int slow = 0;
    std::unique_ptr<ui::Timer> slowTimer = ui_->StartTimer(250, [&] { ++slow; });
    {
        std::unique_ptr<ui::Timer> fastTimer = ui_->StartTimer(100, [&] { ++fast; });
        ui_->RunUntil([&] { return fast == 10; });
        // Ten ticks of 100 ms: a second of the test clock, in which the slow one ticked four times.
        EXPECT_EQ(clock.TickMs(), 6000u);
        EXPECT_EQ(slow, 4);
    }
    // The fast timer is gone: only the slow one moves time on.
    ui_->RunUntil([&] { return slow == 8; });
    EXPECT_EQ(fast, 10);
    EXPECT_EQ(clock.TickMs(), 7000u);
}

TEST_P(EventLoopTest, ATickMayStopItsOwnTimerAndPumpingRunsPostedWork) {
    platform::ManualClock clock(0, 0);
    platform::SetClock(&clock);
    std::unique_ptr<ui::Timer> timer;
    int ticks = 0;
    timer = ui_->StartTimer(100, [&] {
        ++ticks;
        timer.reset();
    });
    ui_->RunUntil([&] { return !timer; });
    EXPECT_EQ(ticks, 1);

    bool ran = false;
    ui_->Post([&] { ran = true; });
    ui_->PumpMessages();  // never blocks
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Backends, EventLoopTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Terminal" : "Batch"; });

// The watch a Load keeps on a worker: a 100 ms timer looks at the progress dialog's Cancel,
// which the terminal takes from the keyboard while the loop waits.
TEST(TerminalEventLoopTest, CancelKeyReachesATimerWatchingTheProgressDialog) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        auto ui = ui::detail::CreateTerminalUi(slave, slave);
        auto progress = ui->OpenProgress({"DOWNLOAD", true, nullptr});
        bool cancelled = false;
        auto watch = ui->StartTimer(100, [&] { cancelled = progress->CancelPressed(); });
        ASSERT_EQ(write(master, "\x1b", 1), 1);
        ui->RunUntil([&] { return cancelled; });
        EXPECT_TRUE(cancelled);
    }
    close(slave);
    close(master);
}

}  // namespace
