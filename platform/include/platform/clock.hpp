#pragma once
#include <atomic>
#include <cstdint>
#include <poll.h>

namespace platform {

// Time as the suite sees it. Every time-out, deadline and pause goes through the current
// clock so that tests can run long waits in milliseconds. Real defaults are never shortened;
// a test clock makes time pass faster instead.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick counter.
    virtual uint32_t TickMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    // poll() with a time-out in this clock's milliseconds (-1 waits without limit).
    virtual int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The process-wide clock (the real one unless a test replaced it).
Clock& CurrentClock();
// Replaces the clock (null restores the real one). Tests only; not thread-safe against
// concurrent use of the clock.
void SetClock(Clock* clock);

inline uint32_t TickMs() {
    return CurrentClock().TickMs();
}
inline void SleepMs(uint32_t ms) {
    CurrentClock().SleepMs(ms);
}

// A clock for tests: time starts at a given tick and only moves when something waits.
// A sleep advances it at once; a poll first looks at the descriptors without blocking
// (with a short real grace period so a peer thread can answer) and, when nothing is ready,
// advances virtual time by the whole time-out. A poll without limit (-1) waits in real time.
// Safe to use from several threads at once.
class ManualClock : public Clock {
public:
    explicit ManualClock(uint32_t start = 1000, int realGraceMs = 20);
    uint32_t TickMs() override;
    void SleepMs(uint32_t ms) override;
    int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override;
    void Advance(uint32_t ms);

private:
    std::atomic<uint32_t> now_;
    int realGraceMs_;
};

}  // namespace platform
