// The system clock, the manual test clock and the current-clock switch.
#include "platform/clock.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace platform {
namespace {

uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t MonotonicMs() {
    return MonotonicNs() / 1000000u;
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

void SleepRealTime(uint32_t ms) {
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

// The clock a program starts with: real time, or the shortened time of its environment.
// Someone who set the variable by mistake in a shell is told so on the terminal.
SystemClock& ProcessClock() {
    static SystemClock clock = [] {
        const uint32_t scale = ParseTimeScale(std::getenv(kTimeScaleVariable)).value_or(1);
        if (scale > 1 && ::isatty(STDERR_FILENO) == 1)
            std::fprintf(stderr, "%s=%u: every time-out runs %u times faster; this is for tests only\n",
                         kTimeScaleVariable, scale, scale);
        return SystemClock(scale);
    }();
    return clock;
}

std::atomic<Clock*> replacedClock{nullptr};

}  // namespace

Clock& CurrentClock() {
    Clock* replaced = replacedClock.load(std::memory_order_acquire);
    return replaced != nullptr ? *replaced : ProcessClock();
}

void SetClock(Clock* clock) {
    replacedClock.store(clock, std::memory_order_release);
}

std::optional<uint32_t> ParseTimeScale(const char* value) {
    if (value == nullptr || *value < '0' || *value > '9') return std::nullopt;
    uint32_t scale = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        scale = scale * 10 + static_cast<uint32_t>(*c - '0');
        if (scale > kLargestTimeScale) return std::nullopt;
    }
    if (scale == 0) return std::nullopt;
    return scale;
}

uint32_t ProcessTimeScale() {
    return ProcessClock().Scale();
}

SystemClock::SystemClock(uint32_t scale)
    : scale_(std::clamp<uint32_t>(scale, 1, kLargestTimeScale)), startNs_(MonotonicNs()) {}

uint32_t SystemClock::TickMs() {
    if (scale_ == 1) return static_cast<uint32_t>(MonotonicMs());
    const uint64_t elapsedNs = MonotonicNs() - startNs_;
    return static_cast<uint32_t>(startNs_ / 1000000u + elapsedNs / 1000000u * scale_ +
                                 elapsedNs % 1000000u * scale_ / 1000000u);
}

void SystemClock::SleepMs(uint32_t ms) {
    SleepRealTime(scale_ == 1 ? ms : static_cast<uint32_t>((uint64_t{ms} + scale_ - 1) / scale_));
}

int SystemClock::Poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
    return PollRealTime(fds, count, timeoutMs < 0 ? -1 : RealMs(timeoutMs));
}

// Rounded up, so that a wait never ends before its time on this clock has passed.
int SystemClock::RealMs(int clockMs) {
    if (clockMs <= 0 || scale_ == 1) return clockMs;
    return static_cast<int>((static_cast<int64_t>(clockMs) + scale_ - 1) / scale_);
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
