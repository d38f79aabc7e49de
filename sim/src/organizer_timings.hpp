#pragma once
// The simulated organizer's timings, in milliseconds: the defaults of its options and the
// waits it keeps on its own.
//
// Where each value comes from:
//   organizer - how a real organizer of the personality behaves on the line.
//   option    - the default of an organizer-sim option (its --help names it).
//   sim       - this program's own bookkeeping, no part of the organizer's behaviour.
//
// Tests shorten time itself (ORGANIZER_TEST_TIME_SCALE, sim_clock.hpp), which keeps every
// value here in proportion to the PC's.

namespace sim {

struct OrganizerTimings {
    long rvAnnounceMs;        // option --announce-ms, RV: the organizer calls 0x00 0x05 this often
    long dockingAnnounceMs;   // option --announce-ms, JEX docking: ENQ frames this often
    long infraredAnnounceMs;  // option --announce-ms, JEX infrared: the start block this often
    long byteTimeoutMs;       // option --byte-timeout-ms: the longest gap inside a packet, block or payload
    long busyMs;              // option --busy-ms: pause between a busy reply and the organizer's handshake
    long sessionIdleMs;       // option --session-idle-ms: a link with no traffic lapses after it
    long relinkLimitMs;       // organizer: RV, it stops calling for a handshake the PC no longer answers
    long replyCallMs;         // organizer: docking, it calls with ENQ for a reply this long, then gives up
    long blockAfterSynMs;     // organizer: docking, the PC starts a block within 10 s after SYN; a little more
    long idleQuietMs;         // sim: quiet on the line after activity before the idle hook runs
    long hangUpDrainMs;       // sim: before a hang-up, the PC gets this long to read what was sent
};

inline constexpr OrganizerTimings kOrganizerTimings{
    .rvAnnounceMs = 500,
    .dockingAnnounceMs = 250,
    .infraredAnnounceMs = 1000,
    .byteTimeoutMs = 3000,
    .busyMs = 100,
    .sessionIdleMs = 10000,
    .relinkLimitMs = 30000,
    .replyCallMs = 60000,
    .blockAfterSynMs = 12000,
    .idleQuietMs = 50,
    .hangUpDrainMs = 2000,
};

}  // namespace sim
