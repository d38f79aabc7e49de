#pragma once
// The replaceable clock every wait of the suite goes through, and its test time scale.
#include <atomic>
#include <cstdint>
#include <optional>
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
    // How many real milliseconds a wait of `clockMs` on this clock lasts, for waits that a
    // toolkit makes on its own timers.
    virtual int RealMs(int clockMs) { return clockMs; }
};

// The process-wide clock (the system clock unless a test replaced it).
Clock& CurrentClock();
// Replaces the clock (null restores the process's system clock). Tests only; not thread-safe
// against concurrent use of the clock.
void SetClock(Clock* clock);

inline uint32_t TickMs() {
    return CurrentClock().TickMs();
}
inline void SleepMs(uint32_t ms) {
    CurrentClock().SleepMs(ms);
}

// The test seam for time across processes. When a program starts with
// ORGANIZER_TEST_TIME_SCALE=N (N from 2 to 1000) in its environment, its system clock runs N
// times faster than real time: every time-out, retry window and pause of the suite passes in
// 1/N of its real length, and organizer-sim reads the same variable, so both ends of a line
// agree. Tests set it for the programs they start; nothing else does. Unset, empty, 1 or any
// other value leaves time real. The value is read once, when the program starts.
inline constexpr char kTimeScaleVariable[] = "ORGANIZER_TEST_TIME_SCALE";
inline constexpr uint32_t kLargestTimeScale = 1000;
// The scale a value of the variable asks for; nothing for a value that is not one.
std::optional<uint32_t> ParseTimeScale(const char* value);
// The scale this process's system clock started with (1: real time).
uint32_t ProcessTimeScale();

// The operating system's monotonic clock, optionally run `scale` times faster. A process's
// default clock is one of these with the scale of its environment; a test that starts
// programs on a shortened time installs one with the same scale for its own side.
class SystemClock final : public Clock {
public:
    explicit SystemClock(uint32_t scale = 1);
    uint32_t TickMs() override;
    void SleepMs(uint32_t ms) override;
    int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override;
    int RealMs(int clockMs) override;
    uint32_t Scale() const { return scale_; }

private:
    uint32_t scale_;
    uint64_t startNs_;
};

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
