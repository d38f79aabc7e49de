#include "platform/clock.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {

uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// poll() that resumes after a signal with the time that is left.
int PollRealTime(struct pollfd* fds, nfds_t count, int timeoutMs) {
    const uint64_t deadline = MonotonicMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    for (;;) {
        int result = ::poll(fds, count, timeoutMs);
        if (result >= 0 || errno != EINTR) return result;
        if (timeoutMs > 0) {
            uint64_t now = MonotonicMs();
            timeoutMs = now >= deadline ? 0 : static_cast<int>(deadline - now);
        }
    }
}

class RealClock final : public Clock {
public:
    uint32_t TickMs() override { return static_cast<uint32_t>(MonotonicMs()); }
    void SleepMs(uint32_t ms) override {
        timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        timespec remaining{};
        while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
    }
    int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override { return PollRealTime(fds, count, timeoutMs); }
};

RealClock realClock;
std::atomic<Clock*> currentClock{&realClock};

}  // namespace

Clock& CurrentClock() {
    return *currentClock.load(std::memory_order_acquire);
}

void SetClock(Clock* clock) {
    currentClock.store(clock != nullptr ? clock : &realClock, std::memory_order_release);
}

ManualClock::ManualClock(uint32_t start, int realGraceMs) : now_(start), realGraceMs_(std::max(realGraceMs, 0)) {}

uint32_t ManualClock::TickMs() {
    return now_.load();
}

void ManualClock::SleepMs(uint32_t ms) {
    Advance(ms);
}

void ManualClock::Advance(uint32_t ms) {
    now_.fetch_add(ms);
}

int ManualClock::Poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
    if (timeoutMs < 0) return PollRealTime(fds, count, -1);
    int ready = PollRealTime(fds, count, 0);
    if (ready != 0 || timeoutMs == 0) return ready;
    // Give a peer thread a moment of real time to answer before virtual time jumps.
    ready = PollRealTime(fds, count, std::min(timeoutMs, realGraceMs_));
    if (ready != 0) return ready;
    Advance(static_cast<uint32_t>(timeoutMs));
    return 0;
}

}  // namespace platform
