// The simulated organizer's clock, shortened by the tests' time scale.
#include "sim_clock.hpp"

#include <cstdlib>

namespace sim {
namespace {

constexpr uint32_t kLargestScale = 1000;

struct Start {
    uint32_t scale;
    std::chrono::steady_clock::time_point at;
};

// Read once, on the first call, together with the start instant; later changes to the variable
// have no effect.
const Start& TheStart() {
    static const Start start{ParseTimeScale(std::getenv("ORGANIZER_TEST_TIME_SCALE")),
                             std::chrono::steady_clock::now()};
    return start;
}

}  // namespace

// Only decimal digits count: "250" gives 250, while "1001" (cut off at its fourth digit), "0",
// "-5" or an empty value give 1.
uint32_t ParseTimeScale(const char* value) {
    if (value == nullptr || *value == '\0') return 1;
    uint32_t scale = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 1;
        scale = scale * 10 + static_cast<uint32_t>(*c - '0');
        if (scale > kLargestScale) return 1;
    }
    return scale == 0 ? 1 : scale;
}

uint32_t SimClock::Scale() {
    return TheStart().scale;
}

SimClock::time_point SimClock::now() {
    const Start& start = TheStart();
    const duration elapsed = std::chrono::steady_clock::now() - start.at;
    // Elapsed real time is multiplied by the scale: at 10, two real seconds read as twenty.
    return time_point(start.at.time_since_epoch() + elapsed * static_cast<rep>(start.scale));
}

SimClock::duration SimClock::Real(duration span) {
    const rep scale = static_cast<rep>(Scale());
    // Division rounded up: 25 ticks at scale 10 last 3 real ticks.
    return duration((span.count() + scale - 1) / scale);
}

}  // namespace sim
