#pragma once
// The UI thread's event loop shared by the back-ends: work posted from any thread, repeating
// timers on the platform clock, and a blocking wait that wakes on posted work, the next timer
// or an input descriptor.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/serial.hpp"
#include "ui/ui.hpp"

namespace ui::detail {

class EventLoop {
public:
    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Any thread.
    void Post(std::function<void()> work);

    // UI thread from here on.
    std::unique_ptr<Timer> StartTimer(uint32_t intervalMs, std::function<void()> tick);
    // Runs the posted work and the timers that are due, without waiting. True when anything ran.
    bool RunPending();
    // Blocks until work is posted, a timer is due, inputFd (when not negative) is readable or
    // hung up, or timeoutMs passes (-1 without limit). True when inputFd is ready.
    bool Wait(int inputFd, int timeoutMs = -1);
    // For a toolkit that owns the loop: readable while work is posted, and the milliseconds
    // until the earliest timer is due (-1 without timers, 0 when one is due).
    int WakeFd() const { return wake_.Fd(); }
    int NextTimerMs() const;

private:
    struct TimerEntry {
        uint64_t id = 0;
        uint32_t intervalMs = 0;
        uint32_t due = 0;
        std::function<void()> tick;
    };
    class TimerHandle;
    void StopTimer(uint64_t id);

    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    platform::WakeEvent wake_;
    std::vector<TimerEntry> timers_;
    uint64_t nextTimerId_ = 1;
};

// The loop behind RunUntil: runs pending work and timers, lets onInput handle inputFd when it
// is readable (inputFd() is asked again every round; negative: no input), and checks done()
// before every wait.
void RunLoopUntil(EventLoop& loop, const std::function<bool()>& done, const std::function<int()>& inputFd,
                  const std::function<void()>& onInput);

}  // namespace ui::detail
