#pragma once
// The downloader's timings on the RV link: the identification probe, the download thread's
// link time-outs and the window's watch over the thread, in milliseconds. The link's own
// protocol timings are in rv_link_timings.hpp.
//
// Where each value comes from:
//   wire     - what the organizer needs on the line.
//   user     - time a person needs at the organizer.
//   setting  - the default of a Porter.ini key, with the range a value is clamped to.
//   window   - how often the user interface looks, so that progress moves and Cancel answers.
//
// Tests never edit these values: they shorten time itself, on both ends of the line
// (ORGANIZER_TEST_TIME_SCALE, platform/clock.hpp).
#include <cstdint>

struct RvDownloadTimings {
    uint32_t probeDefaultMs;   // setting [TypeIdentify] RVTimeout: how long the probe listens for the
    uint32_t probeShortestMs;  //   organizer's call (0x00 0x05), clamped to these two
    uint32_t probeLongestMs;
    uint32_t probeCancelLookMs;  // window: Cancel looked at while the probe listens
    uint32_t readMs;             // wire: the download's read time-out (reply deadline B)
    uint32_t writeMs;            // wire: the download's write time-out (echo and reply header, deadline A)
    uint32_t waitConnectionMs;   // user: time to start the link on the organizer after Load
    uint32_t threadLookMs;       // window: the window looks at the thread (progress, Cancel passed on)
};

inline constexpr RvDownloadTimings kRvDownload{
    .probeDefaultMs = 5000,
    .probeShortestMs = 1000,
    .probeLongestMs = 10000,
    .probeCancelLookMs = 100,
    .readMs = 3000,
    .writeMs = 4500,
    .waitConnectionMs = 120000,
    .threadLookMs = 100,
};
