// Posted work, timers and the blocking wait of the UI thread.
#include "event_loop.hpp"

#include <algorithm>
#include <poll.h>

#include "platform/clock.hpp"

namespace ui::detail {

class EventLoop::TimerHandle final : public Timer {
public:
    TimerHandle(EventLoop& loop, uint64_t id) : loop_(loop), id_(id) {}
    ~TimerHandle() override { loop_.StopTimer(id_); }

private:
    EventLoop& loop_;
    uint64_t id_;
};

void EventLoop::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    wake_.Set();
}

std::unique_ptr<Timer> EventLoop::StartTimer(uint32_t intervalMs, std::function<void()> tick) {
    const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
    const uint64_t id = nextTimerId_++;
    timers_.push_back({id, interval, platform::TickMs() + interval, std::move(tick)});
    return std::make_unique<TimerHandle>(*this, id);
}

void EventLoop::StopTimer(uint64_t id) {
    std::erase_if(timers_, [id](const TimerEntry& entry) { return entry.id == id; });
}

int EventLoop::NextTimerMs() const {
    if (timers_.empty()) return -1;
    const uint32_t now = platform::TickMs();
    int earliest = -1;
    for (const TimerEntry& entry : timers_) {
        // Signed distance, so the 32-bit tick may wrap.
        const auto left = static_cast<int32_t>(entry.due - now);
        const int wait = std::max(left, 0);
        if (earliest < 0 || wait < earliest) earliest = wait;
    }
    return earliest;
}

bool EventLoop::RunPending() {
    bool ran = false;
    wake_.Clear();
    // Only the work queued now: work that posts more runs again at the next round, so a
    // self-posting task cannot starve the timers and the input.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    for (std::function<void()>& work : batch) {
        work();
        ran = true;
    }
    // A tick may start or stop timers (its own included): look each one up again by id.
    std::vector<uint64_t> due;
    const uint32_t now = platform::TickMs();
    for (const TimerEntry& entry : timers_)
        if (static_cast<int32_t>(entry.due - now) <= 0) due.push_back(entry.id);
    for (uint64_t id : due) {
        auto found = std::find_if(timers_.begin(), timers_.end(), [id](const TimerEntry& e) { return e.id == id; });
        if (found == timers_.end()) continue;
        // The next tick counts from now: a slow tick never makes the timer fire in a burst.
        found->due = platform::TickMs() + found->intervalMs;
        std::function<void()> tick = found->tick;
        tick();
        ran = true;
    }
    return ran;
}

bool EventLoop::Wait(int inputFd, int timeoutMs) {
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) return false;
    }
    int wait = NextTimerMs();
    if (timeoutMs >= 0 && (wait < 0 || timeoutMs < wait)) wait = timeoutMs;
    if (wait == 0) return false;
    pollfd fds[2] = {{wake_.Fd(), POLLIN, 0}, {inputFd, POLLIN, 0}};
    const nfds_t count = inputFd >= 0 ? 2 : 1;
    if (platform::CurrentClock().Poll(fds, count, wait) <= 0) return false;
    return count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void RunLoopUntil(EventLoop& loop, const std::function<bool()>& done, const std::function<int()>& inputFd,
                  const std::function<void()>& onInput) {
    for (;;) {
        loop.RunPending();
        if (done()) return;
        const int fd = inputFd ? inputFd() : -1;
        if (loop.Wait(fd) && onInput) onInput();
        if (done()) return;
    }
}

}  // namespace ui::detail
