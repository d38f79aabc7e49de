// The exchange of one command: send its packet (or wait for the organizer's), receive the reply,
// and wait out busy replies and a passive wait, in named phases over one set of deadlines.
#include <algorithm>

#include "event.hpp"
#include "internal.hpp"
#include "port_timeouts.hpp"

namespace {

using ksrv::Info;

// What a failed step leads to.
enum class Next { TryAgain, Fail };

// One running exchange. Deadline A (the write time-out) and B (the read time-out) bound the
// reply; C bounds a passive wait; the busy limit bounds the wait for an organizer that
// answered "busy". Every read inside the exchange uses the short step time-out, so a cancel or
// a deadline is noticed within it; the port's own time-outs come back when the exchange ends.
struct Exchange {
    KSC_COMM* record;
    KSP_COMM* port;
    const uint8_t* packet;
    uint32_t length;
    bool passive;
    ksrv::ScopedPortTimeouts stepTimeouts;
    KSRV_DEADLINE busyLimit{};
    bool sent = false;
    bool busySeen = false;
    uint8_t* reply = nullptr;
    uint32_t replyLength = 0;
};

void StartReplyDeadlines(const Exchange& x) {
    KSRV_LINK& link = Info().link;
    ksrv::StartDeadline(link.deadlineA, x.stepTimeouts.SavedWrite());
    ksrv::StartDeadline(link.deadlineB, x.stepTimeouts.SavedRead());
}

// How long a passive wait lasts. The connection wait is the caller's, given as the write
// time-out. The organizer's handshake for a later backup block answers the PC's last packet,
// so it is bounded as a reply is (A, or B when A has no limit): the write time-out alone has
// no limit by default, and an organizer that fell silent between blocks was waited for forever.
uint32_t PassiveSpan(const Exchange& x) {
    const uint32_t a = x.stepTimeouts.SavedWrite();
    const uint32_t b = x.stepTimeouts.SavedRead();
    if (Info().header.wCommand == KSRV_CMD_WAIT_CONNECTION) return a;
    return a == KSRV_INFINITE ? b : std::max(a, b);
}

void Begin(Exchange& x) {
    KSRV_LINK& link = Info().link;
    StartReplyDeadlines(x);
    link.dwSpanC = x.passive ? PassiveSpan(x) : x.stepTimeouts.SavedWrite();
    link.dwWaiting = x.passive ? 1 : 0;
    link.dwExpiredA = link.dwExpiredB = link.dwExpiredAB = link.dwExpiredC = 0;
    ksrv::StartDeadline(x.busyLimit, x.passive ? link.dwSpanC : kRvLink.busyLimitMs);
}

// Each round starts on a port that no other exchange has taken meanwhile.
bool PortStillOurs(Exchange& x) {
    ksrv::Running(x.port).Set();
    x.port->dwError = 0;
    if (ksrv::StateWord(x.port).load() == 0) return true;
    x.port->dwError = KSP_ERROR_BUSY;
    return false;
}

// Relink: after a busy reply the organizer starts the next handshake; the reply deadlines run
// again from its end.
bool Relink(const Exchange& x) {
    if (!Info().link.dwRelink) return true;
    if (!CheckProtcolLink(x.port, nullptr)) return false;
    StartReplyDeadlines(x);
    return true;
}

// Send: the command packet goes out once, whatever re-links follow.
bool Send(Exchange& x) {
    if (x.sent) return true;
    x.sent = Info().header.byAnswer ? KSRVSendAnswerPacketGX(x.port, x.packet, x.length, nullptr) != 0
                                    : KSRVSendPacketGX(x.port, x.packet, x.length) != 0;
    return x.sent;
}

bool ReceiveReply(Exchange& x) {
    return KSRVRecvPacketGX(x.port, &x.reply, &x.replyLength) != 0;
}

// BusyWait, entered on a busy reply while a reply deadline still runs: the organizer will start
// the next handshake; the command is not sent again.
bool EnterBusyWait(Exchange& x) {
    if (!KSRVCheckDeviceBusy(x.port, x.reply) || ksrv::BothReplyDeadlinesPassed()) return false;
    KSRV_LINK& link = Info().link;
    KSRVFree(x.reply);
    x.reply = nullptr;
    link.dwLinked = 0;
    link.dwRelink = 1;
    x.busySeen = true;
    ksrv::StartDeadline(x.busyLimit, kRvLink.busyLimitMs);
    link.dwSpanC = kRvLink.busyLimitMs;
    return true;
}

// BusyWait after a receive that timed out: deadline A no longer bounds the header's wait, B
// still bounds the reply, so the next receive waits on the line until B (or the busy limit)
// instead of failing at once, which would turn the exchange into a spin.
Next ContinueBusyWait(const Exchange& x) {
    KSRV_LINK& link = Info().link;
    if (ksrv::BothReplyDeadlinesPassed() || ksrv::DeadlinePassed(x.busyLimit)) return Next::Fail;
    ksrv::StartDeadline(link.deadlineA, std::min(ksrv::Remaining(link.deadlineB), ksrv::Remaining(x.busyLimit)));
    return Next::TryAgain;
}

// PassiveWait: the PC sends nothing and waits for the organizer's handshake until deadline C.
Next ContinuePassiveWait(Exchange& x) {
    KSRV_LINK& link = Info().link;
    if (ksrv::DeadlinePassed(link.deadlineC)) return Next::Fail;
    link.dwLinked = 0;
    ksrv::StateWord(x.port).store(0);
    x.sent = false;
    return Next::TryAgain;
}

// Only a time-out is waited out, and only by a phase that still has time.
Next AfterFailedStep(Exchange& x) {
    KSRVFree(x.reply);
    x.reply = nullptr;
    if (x.port->dwError != KSP_ERROR_TIMEOUT) return Next::Fail;
    if (x.passive) return ContinuePassiveWait(x);
    if (Info().link.dwRelink) return ksrv::DeadlinePassed(x.busyLimit) ? Next::Fail : Next::TryAgain;
    if (x.busySeen) return ContinueBusyWait(x);
    return Next::Fail;
}

// A failed exchange leaves the port idle with its queues purged, logs the packet with the
// error, and clears the re-link so that the next command starts with its own handshake.
void FailExchange(const Exchange& x) {
    KSRV_LINK& link = Info().link;
    if (x.port->dwError == 0) x.port->dwError = KSP_ERROR_TIMEOUT;
    CnvDllLastError(x.record);
    ksrv::StateWord(x.port).store(0);
    ClearQue(x.port);
    if (x.packet != nullptr) ksrv::WriteLogLine(x.port, x.packet, x.length, KSRV_LOG_SEND, x.record->dwLastError);
    link.dwWaiting = 0;
    link.dwRelink = 0;
}

}  // namespace

extern "C" {

SUITE_EXPORT uint32_t KSRVSendRecvPacketGX(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint8_t** received,
                                           uint32_t* receivedLength, uint16_t* code) {
    return ksrv::Guard(record, [&]() -> uint32_t {
        uint8_t* unusedPacket = nullptr;
        uint32_t unusedLength = 0;
        uint16_t unusedCode = 0;
        uint8_t*& out = received != nullptr ? *received : unusedPacket;
        uint32_t& outLength = receivedLength != nullptr ? *receivedLength : unusedLength;
        uint16_t& outCode = code != nullptr ? *code : unusedCode;
        out = nullptr;
        outLength = 0;
        outCode = KSRV_REPLY_FAILED;
        if (record == nullptr || !KSRVCheckPort(record->pPort) || record->pPort->pDriver == nullptr) {
            KSPSetLastError(record, KSRV_PUBLIC_PORT_FAILURE);
            return 0;
        }
        KSP_COMM* port = record->pPort;
        KSRVINFO& info = Info();
        const uint16_t command = info.header.wCommand;
        const bool passive = info.header.byKind == 0;
        if (passive && command != KSRV_CMD_WAIT_CONNECTION && command != KSRV_CMD_BACKUP) {
            outCode = 0;
            return 1;
        }
        // Another exchange is running: refuse without touching its port, time-outs or deadlines.
        if (ksrv::StateWord(port).load() != 0) {
            KSPSetLastError(record, KSRVMapError(KSP_ERROR_BUSY));
            return 0;
        }
        info.pCurrent = record;
        if (passive) packet = nullptr;
        if (packet == nullptr) length = 0;

        Exchange x{record, port, packet, length, passive, {port, kRvLink.stepMs, kRvLink.stepMs}};
        Begin(x);
        for (;;) {
            if (!PortStillOurs(x)) break;
            if (Relink(x) && Send(x) && ReceiveReply(x)) {
                if (EnterBusyWait(x)) continue;
                info.link.dwWaiting = 0;
                out = x.reply;
                outLength = x.replyLength;
                outCode = GetProcClass(x.reply);
                return 1;
            }
            if (AfterFailedStep(x) == Next::Fail) break;
        }
        FailExchange(x);
        return 0;
    });
}

}  // extern "C"
