#pragma once
// Shortened time across processes for tests that wait out the suite's time-outs.
#include <cstdint>
#include <string>

#include "platform/clock.hpp"
#include "platform_test/support.hpp"

namespace platform_test {

// How much faster time runs in a test that asks for shortened time. Every wait keeps its
// proportion to every other wait; only the seconds shrink. What bounds the scale is the shortest
// window a link gives the other end on the line, which shrinks with it to real time that a
// loaded machine must still meet:
// - the JEX docking station's handshake gives the other end 1 s to answer an ENQ with SYN:
//   250 ms at 4 (at 10, a loaded two-core machine now and then answered later, saw the exchange
//   twice and failed the Load);
// - the RV link's handshake gives the other end one step (200 ms) to answer before it calls
//   again, and a late answer that crosses the new call fails the handshake: 100 ms at 2. Tests
//   whose organizer is an RV organizer take kRvLinkTestTimeScale.
inline constexpr uint32_t kTestTimeScale = 4;
inline constexpr uint32_t kRvLinkTestTimeScale = 2;

// For the life of the object, the programs and organizers the test starts run their clocks
// `scale` times faster (the suite's time seam, ORGANIZER_TEST_TIME_SCALE), and so does the
// test's own process, for link code it runs in-process against them. Budgets that a test
// asserts on the real clock are given in program time and converted with RealMs.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(uint32_t scale = kTestTimeScale)
        : variable_(platform::kTimeScaleVariable, std::to_string(scale)),
          clock_(scale),
          previous_(&platform::CurrentClock()) {
        platform::SetClock(&clock_);
    }
    ~ScopedTimeScale() { platform::SetClock(previous_); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

    uint32_t Scale() const { return clock_.Scale(); }
    // Real milliseconds that `programMs` of the programs' time take.
    int64_t RealMs(int64_t programMs) const { return (programMs + Scale() - 1) / Scale(); }

private:
    ScopedEnv variable_;
    platform::SystemClock clock_;
    platform::Clock* previous_;
};

}  // namespace platform_test
