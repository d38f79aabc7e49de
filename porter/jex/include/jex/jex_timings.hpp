#pragma once
// The JEX link's timings: identification, the docking station's block handshake, the
// infrared replies, the organizer's commands, program files and the hand-off to the box
// converter, in milliseconds unless the name says minutes.
//
// Where each value comes from:
//   wire     - the link as the organizer speaks it; changing it breaks the link.
//   setting  - the default of a Porter.ini key, with the range a value is clamped to.
//   window   - how often the user interface looks, so that progress moves and Cancel answers.
//
// Tests never edit these values: they shorten time itself, on both ends of the line
// (ORGANIZER_TEST_TIME_SCALE, platform/clock.hpp).
#include <cstdint>

namespace jex {

struct JexTimings {
    // Identification
    uint32_t probeDefaultMs;   // setting [TypeIdentify] JeXTimeout: the docking probe listens this long
    uint32_t probeShortestMs;  //   for the organizer's ENQ frame, clamped to these two
    uint32_t probeLongestMs;
    uint32_t infraredProbeMs;  // wire: over infrared any byte within this time is the organizer
    // Docking station: one block, sent or received, with ENQ, SYN and ACK
    uint32_t blockFirstWindowMs;   // wire: the first attempt's window (the organizer may be busy for minutes)
    uint32_t blockSecondWindowMs;  // wire: the second attempt's window
    uint32_t controlWaitMs;        // wire: waiting for a control frame, and writing one
    uint32_t blockWriteMs;         // wire: writing and draining one data block
    uint32_t answerWaitMs;         // wire: the control frame that answers a block, the block after SYN, the ACK's write
    uint32_t afterAckPauseMs;      // wire: the pause after an ACK before the next frame
    // Commands
    uint32_t commandMs;          // wire: a command's send and its reply; the output drain before a rate change
    uint32_t rateChangePauseMs;  // wire: after the drain, before the PC's port takes the new rate
    uint32_t infraredResetAfterErrorQueryMs;  // wire: the reply to the reset after a GX error query, over infrared
    uint32_t dmInfraredReplyMinutes;          // setting [Commport] DM_IrDA_OK_TIMEOUT: a DM's answer to a payload over
                                              //   infrared
    uint32_t gxInfraredErrorMinutes;  // setting [Commport] GX_IrDA_WSYSERROR_TIMEOUT: a GX's answer to the error
                                      //   query over infrared
    uint32_t longestInfraredMinutes;  // setting: the two infrared minute keys are clamped to 0..this
    // Program files
    uint32_t programFileMs;  // wire: each program-file message or chunk and its answer
    // The user interface while the link waits
    uint32_t pumpIntervalMs;         // window: the line's waits pump the user interface at least this often
    uint32_t converterCancelLookMs;  // window: Cancel looked at while the box converter runs
};

inline constexpr JexTimings kJexTimings{
    .probeDefaultMs = 5000,
    .probeShortestMs = 1000,
    .probeLongestMs = 10000,
    .infraredProbeMs = 10000,
    .blockFirstWindowMs = 360000,
    .blockSecondWindowMs = 10000,
    .controlWaitMs = 1000,
    .blockWriteMs = 20000,
    .answerWaitMs = 10000,
    .afterAckPauseMs = 200,
    .commandMs = 60000,
    .rateChangePauseMs = 1000,
    .infraredResetAfterErrorQueryMs = 360000,
    .dmInfraredReplyMinutes = 6,
    .gxInfraredErrorMinutes = 15,
    .longestInfraredMinutes = 71000,
    .programFileMs = 60000,
    .pumpIntervalMs = 100,
    .converterCancelLookMs = 100,
};

}  // namespace jex
