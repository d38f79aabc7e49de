#pragma once
// The RV link's timings: every time-out, retry window and pause of the protocol library
// (KSRvPrtcl) and the command library (KSRvCmnd), in milliseconds.
//
// Where each value comes from:
//   wire   - the link protocol as the organizer speaks it; changing it breaks the link.
//   API    - a default that callers of the KSC API see and may change per connection.
//   port   - what the serial port and the operating system need.
//
// Tests never edit these values: they shorten time itself, on both ends of the line
// (ORGANIZER_TEST_TIME_SCALE, platform/clock.hpp).
#include <cstdint>

struct RvLinkTimings {
    // Protocol: the handshake, the packets, the exchange.
    uint32_t stepMs;             // wire: driver time-out of the handshake, the echo and every read inside an
                                 //   exchange; short, so that a cancel or a deadline is noticed within it
    uint32_t packetWriteMs;      // wire: one driver write of a whole packet
    uint32_t activeHandshakeMs;  // wire: a handshake the PC starts and the organizer never answers fails after it
    uint32_t busyLimitMs;        // wire: how long an organizer that answers "busy" is waited out
    uint32_t breakWriteMs;       // wire: the cancel byte's write time-out
    uint32_t breakReadMs;        // wire: the cancel byte's echo read time-out
    // Command layer: connections and their defaults.
    uint32_t defaultReadMs;  // API: read time-out (reply deadline B) of a new connection; its write time-out
                             //   (deadline A) has no limit
    uint32_t reopenPauseMs;  // port: before each re-open of the port at the connection wait
    uint32_t reopenRetryMs;  // port: added between failed re-opens, while the system releases the port
    uint32_t baudSettleMs;   // port: after a rate change, before the line is purged
};

inline constexpr RvLinkTimings kRvLink{
    .stepMs = 200,
    .packetWriteMs = 2000,
    .activeHandshakeMs = 30000,
    .busyLimitMs = 900000,
    .breakWriteMs = 1000,
    .breakReadMs = 100,
    .defaultReadMs = 10000,
    .reopenPauseMs = 100,
    .reopenRetryMs = 500,
    .baudSettleMs = 100,
};
