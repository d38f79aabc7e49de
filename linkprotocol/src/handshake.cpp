// The link handshake that precedes every command: 00 05 from the side that starts, 00 16
// from the side that answers. Every byte the PC writes comes back as echo first.
#include "event.hpp"
#include "internal.hpp"
#include "port_timeouts.hpp"

namespace {

using ksrv::Info;

// Sends 00 and the code, then takes two bytes back. A first byte other than 00 is the start of
// the organizer's next packet and stays in the packet buffer.
bool SendPair(KSP_COMM* port, uint8_t code) {
    // The line is marked as in the handshake while the pair and its echo are under way. A failed
    // write puts the line back to idle and signals WriteIdle, so that a cancelling thread waiting
    // for it is released.
    KSRV_LINK& link = Info().link;
    SetPclCommState(port, KSRV_LINE_HANDSHAKE);
    if (!SendStartCode(port, code)) {
        SetPclCommState(port, KSRV_LINE_IDLE);
        ksrv::WriteIdle(port).Set();
        return false;
    }
    // Each step read may time out. The loop keeps taking the rest of the two echo bytes until they
    // are all in or deadline C passes.
    uint32_t taken = 0;
    bool ok = true;
    while (taken < 2) {
        if (ksrv::DeadlinePassed(link.deadlineC)) {
            port->dwError = KSP_ERROR_TIMEOUT;
            ok = false;
            break;
        }
        uint32_t got = 0;
        bool complete = ksrv::ReadInto(port, link.byBuffer + taken, 2 - taken, got);
        taken += got;
        if (taken > 0 && link.byBuffer[0] != 0x00) {
            // dwPreRead tells the packet reader how many bytes are already in byBuffer. The send
            // still counts as done, since `ok` stays true.
            link.dwPreRead = taken;
            break;
        }
        // A short read that only timed out loops for the missing bytes. Any other driver error
        // ends the pair as failed.
        if (!complete && port->dwError != KSP_ERROR_TIMEOUT) {
            ok = false;
            break;
        }
    }
    SetPclCommState(port, KSRV_LINE_IDLE);
    return ok;
}

// Reads 00 and the expected code. `pair`/`have` keep a half-read pair across attempts.
bool ReceivePair(KSP_COMM* port, uint8_t expected, uint8_t* pair, uint32_t& have) {
    // A short read returns false with `have` kept, so the caller's next attempt continues the same
    // pair. A first byte other than 00 is a packet error.
    for (;;) {
        while (have < 2) {
            uint32_t got = 0;
            bool complete = ksrv::ReadInto(port, pair + have, 2 - have, got);
            have += got;
            if (have > 0 && pair[0] != 0x00) {
                have = 0;
                port->dwError = KSP_ERROR_PACKET;
                return false;
            }
            if (!complete && have < 2) return false;
        }
        if (pair[1] == expected) {
            have = 0;
            return true;
        }
        if (pair[1] == 0x00) {
            // A repeated 00 (a preamble) : the second one starts the pair.
            have = 1;
            continue;
        }
        have = 0;
        port->dwError = KSP_ERROR_PACKET;
        return false;
    }
}

}  // namespace

extern "C" {

SUITE_EXPORT uint32_t CheckProtcolLink(KSP_COMM* port, const uint8_t* /*packet*/) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr) return 0;
        KSRVINFO& info = Info();
        KSRV_LINK& link = info.link;
        // The PC answers, rather than starts, when it waits passively or re-links after a busy
        // reply. Only then does C get span C; an active start gets 30000 ms.
        const bool passive = link.dwWaiting != 0 || link.dwRelink != 0;
        const KSRV_DEADLINE savedC = link.deadlineC;
        ksrv::StartDeadline(link.deadlineC, passive ? link.dwSpanC : kRvLink.activeHandshakeMs);

        // Step reads of 200 ms let the loop check deadline C and a cancel between them.
        const ksrv::ScopedPortTimeouts stepTimeouts(port, kRvLink.stepMs, kRvLink.stepMs);
        KSC_COMM* record = info.pCurrent;
        if (record != nullptr) record->dwLastError = 0;
        port->dwError = 0;

        uint8_t pair[2] = {};
        uint32_t have = 0;
        int step = 1;
        bool failed = false;
        uint32_t result = 0;
        // A time-out is retried. With no half-read pair, the handshake starts again at step 1, so
        // the active side resends its request. A cancel purges the queues and ends it, and any
        // other error ends it too, with 0 reported as a packet error.
        for (;;) {
            if (failed) {
                uint32_t error = port->dwError;
                if (error == KSP_ERROR_CANCELLED) {
                    ClearQue(port);
                    result = error;
                    break;
                }
                if (error != KSP_ERROR_TIMEOUT) {
                    result = error != 0 ? error : KSP_ERROR_PACKET;
                    break;
                }
                if (record != nullptr) record->dwLastError = 0;
                if (have == 0) step = 1;
                port->dwError = 0;
                failed = false;
            }
            if (ksrv::DeadlinePassed(link.deadlineC)) {
                link.dwExpiredA = link.dwExpiredB = link.dwExpiredAB = link.dwExpiredC = 1;
                result = KSP_ERROR_TIMEOUT;
                break;
            }
            if (step == 1) {
                bool ok =
                    passive ? ReceivePair(port, KSRV_LINK_REQUEST, pair, have) : SendPair(port, KSRV_LINK_REQUEST);
                if (!ok) {
                    failed = true;
                    continue;
                }
                step = 2;
            }
            bool ok = passive ? SendPair(port, KSRV_LINK_ACCEPT) : ReceivePair(port, KSRV_LINK_ACCEPT, pair, have);
            if (!ok) {
                failed = true;
                continue;
            }
            break;
        }

        // KSRVSetProtcolError with map 0 stores the code and clears the state word without
        // touching the record's public code.
        if (result == 0) {
            link.dwLinked = 1;
            link.dwRelink = 0;
        } else {
            KSRVSetProtcolError(port, result, 0);
        }
        // The caller's deadline C is restored after an active handshake. The reply deadlines
        // restart from their spans, so they run from the end of the handshake.
        if (!passive) link.deadlineC = savedC;
        if (!passive) ksrv::StartDeadline(link.deadlineA, link.deadlineA.dwSpan);
        ksrv::StartDeadline(link.deadlineB, link.deadlineB.dwSpan);
        return result == 0 ? 1 : 0;
    });
}

}  // extern "C"
