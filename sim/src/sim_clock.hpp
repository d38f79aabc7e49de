#pragma once
// The organizer's clock: steady time, run faster when a test asks for shortened time.
//
// ORGANIZER_TEST_TIME_SCALE=N (N from 2 to 1000) makes every wait of the organizer, its
// announcements, pauses, pacing and session lapse, pass in 1/N of its real time, as the suite's
// programs do with the same variable, so that both ends of the line keep their proportions.
// Any other value (or none) keeps real time. The organizer reads the variable itself rather
// than through the suite's platform code, which it must not link.
#include <chrono>
#include <cstdint>

namespace sim {

struct SimClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<SimClock>;
    static constexpr bool is_steady = true;

    static time_point now();
    // How long a wait of `span` on this clock lasts in real time (rounded up).
    static duration Real(duration span);
    // The scale taken from the environment at the first use (1: real time).
    static uint32_t Scale();
};

// The scale a value of the variable asks for, 1 for anything that is not one.
uint32_t ParseTimeScale(const char* value);

}  // namespace sim
