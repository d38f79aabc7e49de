// Packet transfer: writing a packet after the handshake, reading back its echo, receiving the
// organizer's packet, and recognising a busy reply; exchange.cpp ties them together.
#include <algorithm>
#include <cstring>

#include "event.hpp"
#include "internal.hpp"
#include "platform/clock.hpp"

namespace {

using ksrv::Info;

// Restarts both reply deadlines from the current tick, keeping the spans they already hold.
// SendData calls this after the write, so the wait for the echo and the reply counts from the end
// of the send.
void RestartReplyDeadlines() {
    KSRV_LINK& link = Info().link;
    ksrv::StartDeadline(link.deadlineA, link.deadlineA.dwSpan);
    ksrv::StartDeadline(link.deadlineB, link.deadlineB.dwSpan);
}

// Stores the error on the port, clears its state word and returns 0, so a caller can fail with one
// return statement.
uint32_t FailPort(KSP_COMM* port, uint32_t code) {
    port->dwError = code;
    ksrv::StateWord(port).store(0);
    return 0;
}

uint32_t PacketLength(const uint8_t* packet) {
    // The little-endian length at bytes 3 and 4 counts the data bytes, and the overhead is added
    // to it. Per the tests' overlong packet, the bytes 0x1A 0x08 give 2074 data bytes and 2081
    // bytes in all.
    return ksrv::ReadLE16(packet + 3) + KSRV_PACKET_OVERHEAD;
}

// Writes the rest of a packet after a write that timed out part-way.
bool WriteRest(KSP_COMM* port, const uint8_t* packet, uint32_t length) {
    // WriteIdle is reset for the span of the driver write and set again afterwards, whatever the
    // outcome. The line state mirrors it.
    SetPclCommState(port, KSRV_LINE_WRITING);
    ksrv::WriteIdle(port).Reset();
    uint32_t count = 0;
    // Resumes at dwSent, the count of bytes that have already gone out.
    bool ok = ksrv::DriverWrite(port, packet + port->dwSent, length - port->dwSent, kRvLink.packetWriteMs, count);
    SetPclCommState(port, KSRV_LINE_IDLE);
    ksrv::WriteIdle(port).Set();
    // dwSent advances by whatever was written, even when the write failed.
    port->dwSent += count;
    // A time-out still counts as progress. The SENDING state then calls again until dwSent reaches
    // the length or deadline A passes.
    return ok || port->dwError == KSP_ERROR_TIMEOUT;
}

}  // namespace

extern "C" {

SUITE_EXPORT uint32_t SendData(KSP_COMM* port, const uint8_t* data, uint32_t length) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr) return 0;
        KSRV_LINK& link = Info().link;
        // Runs the handshake only when no link is up, with a 1 ms pause on each side of it.
        if (!link.dwLinked) {
            platform::SleepMs(1);
            if (!CheckProtcolLink(port, data)) return 0;
            platform::SleepMs(1);
        }
        // Cleared first, so RecvEchoBack reads no echo when nothing is written.
        link.dwWritten = 0;
        if (data != nullptr && length > 0) {
            SetPclCommState(port, KSRV_LINE_WRITING);
            ksrv::WriteIdle(port).Reset();
            uint32_t count = 0;
            bool ok = ksrv::DriverWrite(port, data, length, kRvLink.packetWriteMs, count);
            SetPclCommState(port, KSRV_LINE_IDLE);
            ksrv::WriteIdle(port).Set();
            // On a write that timed out, dwSent keeps the partial count and the call still
            // succeeds. KSRVSendPacketGX's SENDING state then writes the rest.
            port->dwSent = count;
            if (ok) {
                port->dwSent = length;
                link.dwWritten = length;
                // Any bytes read ahead are dropped, because the echo of this packet comes next.
                link.dwPreRead = 0;
                platform::SleepMs(1);
            } else if (port->dwError != KSP_ERROR_TIMEOUT) {
                return 0;
            }
        }
        // Runs on partial writes as well, so the deadlines measure from the end of this call.
        RestartReplyDeadlines();
        return 1;
    });
}

SUITE_EXPORT uint32_t RecvEchoBack(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr) return 0;
        KSRV_LINK& link = Info().link;
        SetProtocolState(port, KSRV_STATE_RECEIVING);
        // The echo is not compared, so it is read into the work buffer and dropped.
        uint32_t remaining = link.dwWritten;
        // Reads and discards exactly dwWritten echo bytes. Driver time-outs only repeat the loop,
        // and deadline A ends it.
        while (remaining > 0) {
            if (ksrv::ReplyDeadlineAPassed()) {
                link.dwExpiredA = 1;
                return FailPort(port, KSP_ERROR_TIMEOUT);
            }
            uint32_t got = 0;
            // Reads at most the work buffer's size per call. A 7-byte echo with a larger buffer is
            // read in one call.
            bool complete = ksrv::ReadInto(port, port->pWork, std::min(remaining, port->dwWorkSize), got);
            // The min keeps remaining from wrapping below zero if the driver reports more bytes
            // than were asked for.
            remaining -= std::min(got, remaining);
            if (!complete && port->dwError != KSP_ERROR_TIMEOUT) return FailPort(port, port->dwError);
        }
        if (link.dwWritten > 0) link.dwPreRead = 0;
        link.dwWritten = 0;
        return 1;
    });
}

SUITE_EXPORT uint32_t KSRVSendPacketGX(KSP_COMM* port, const uint8_t* packet, uint32_t length) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr) return 0;
        KSRVINFO& info = Info();
        if (packet == nullptr) length = 0;
        SetProtocolState(port, KSRV_STATE_IDLE);
        // The all-ones value marks that there is no packet.
        port->dwTotal = packet != nullptr ? length : 0xFFFFFFFF;
        port->dwSent = 0;
        // Advances one state per pass: IDLE, then SENDING, then SENT, then RECEIVING, and back to
        // IDLE. Running is set on every pass.
        for (;;) {
            ksrv::Running(port).Set();
            // exchange(0) consumes the break flag, so one break cancels the exchange once. The
            // cancel is checked before each state step.
            if (ksrv::BreakFlag(port).exchange(0) != 0) {
                SetProtocolState(port, KSRV_STATE_BROKEN);
                ClearQue(port);
            }
            switch (GetProtocolState(port)) {
                case KSRV_STATE_IDLE:
                    NotifyState(port, 1);
                    SetProtocolState(port, KSRV_STATE_SENDING);
                    // A zero byAnswer clears the link, so SendData runs the handshake again. A
                    // nonzero value keeps the existing link.
                    if (info.header.byAnswer == 0) info.link.dwLinked = 0;
                    if (!SendData(port, packet, length)) return FailPort(port, port->dwError);
                    NotifyState(port, 1);
                    break;
                case KSRV_STATE_SENDING:
                    // A partial write stays in SENDING and resumes the write, bounded by deadline
                    // A.
                    if (port->dwSent < length) {
                        if (ksrv::ReplyDeadlineAPassed()) return FailPort(port, KSP_ERROR_TIMEOUT);
                        if (!WriteRest(port, packet, length)) return FailPort(port, port->dwError);
                        NotifyState(port, 1);
                        break;
                    }
                    info.link.dwWritten = length;
                    if (length > 0) info.link.dwPreRead = 0;
                    SetProtocolState(port, KSRV_STATE_SENT);
                    if (packet != nullptr) ksrv::WriteLogLine(port, packet, length, KSRV_LOG_SEND, 0);
                    break;
                case KSRV_STATE_SENT:
                    SetProtocolState(port, KSRV_STATE_RECEIVING);
                    break;
                case KSRV_STATE_RECEIVING:
                    if (!RecvEchoBack(port)) return 0;
                    // A packet sent on its own (an answer that waits for nothing) leaves the port idle.
                    SetProtocolState(port, KSRV_STATE_IDLE);
                    return 1;
                case KSRV_STATE_BROKEN:
                    return FailPort(port, KSP_ERROR_CANCELLED);
                default:
                    return FailPort(port, port->dwError != 0 ? port->dwError : KSP_ERROR_PARAMETER);
            }
        }
    });
}

// The OK code is stored before the send, so *code holds it even when the send fails.
SUITE_EXPORT uint32_t KSRVSendAnswerPacketGX(KSP_COMM* port, const uint8_t* packet, uint32_t length, uint16_t* code) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (code != nullptr) *code = KSRV_REPLY_COMMAND_OK;
        return KSRVSendPacketGX(port, packet, length);
    });
}

SUITE_EXPORT uint32_t KSRVRecvPacketGX(KSP_COMM* port, uint8_t** packet, uint32_t* length) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr || packet == nullptr || length == nullptr) return 0;
        *packet = nullptr;
        *length = 0;
        KSRV_LINK& link = Info().link;
        SetProtocolState(port, KSRV_STATE_RECEIVING);
        // Bytes read ahead by an earlier step start the header. dwPreRead is zeroed, so they are
        // used only once.
        uint8_t* buffer = link.byBuffer;
        uint32_t have = link.dwPreRead;
        link.dwPreRead = 0;

        // The header phase is bounded by deadline A only, or by B when A is unlimited.
        while (have < KSRV_HEADER_SIZE) {
            if (ksrv::ReplyDeadlineAPassed()) {
                link.dwExpiredA = 1;
                return FailPort(port, KSP_ERROR_TIMEOUT);
            }
            uint32_t got = 0;
            bool complete = ksrv::ReadInto(port, buffer + have, KSRV_HEADER_SIZE - have, got);
            // Leading zeros are dropped only while no header byte is held. For example, 00 00 X Y
            // gives zeros = 2 and leaves X Y. After the first header byte, zeros are data.
            if (have == 0) {
                // Zero bytes between packets (preambles, the end of a pair) start nothing.
                uint32_t zeros = 0;
                while (zeros < got && buffer[zeros] == 0x00) ++zeros;
                std::memmove(buffer, buffer + zeros, got - zeros);
                got -= zeros;
            }
            have += got;
            if (!complete && port->dwError != KSP_ERROR_TIMEOUT) return FailPort(port, port->dwError);
        }
        const uint32_t total = PacketLength(buffer);
        // The length is checked against the buffer before any body byte is read. The tests'
        // 2081-byte packet fails here.
        if (total > KSRV_RECV_BUFFER_SIZE) return FailPort(port, KSP_ERROR_PACKET);
        // Deadline B restarts once the header is complete. The body read then ends only after A
        // and B have both passed.
        ksrv::StartDeadline(link.deadlineB, link.deadlineB.dwSpan);
        while (have < total) {
            if (ksrv::BothReplyDeadlinesPassed()) {
                link.dwExpiredAB = 1;
                return FailPort(port, KSP_ERROR_TIMEOUT);
            }
            uint32_t got = 0;
            bool complete = ksrv::ReadInto(port, buffer + have, total - have, got);
            have += got;
            if (!complete && port->dwError != KSP_ERROR_TIMEOUT) return FailPort(port, port->dwError);
        }
        // The caller owns this copy and releases it with KSRVFree.
        auto* copy = static_cast<uint8_t*>(KSRVMalloc(total));
        if (copy == nullptr) return FailPort(port, KSP_ERROR_NO_MEMORY);
        std::memcpy(copy, buffer, total);
        *packet = copy;
        *length = total;
        SetProtocolState(port, KSRV_STATE_IDLE);
        port->dwError = 0;
        return 1;
    });
}

SUITE_EXPORT uint32_t KSRVCheckDeviceBusy(KSP_COMM* port, const uint8_t* packet) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (packet == nullptr) return 0;
        uint16_t code = GetProcClass(packet);
        // Only the two busy codes return 1, and only those packets are logged as received.
        if (code != KSRV_REPLY_COMMAND_BUSY && code != KSRV_REPLY_DATA_BUSY) return 0;
        ksrv::WriteLogLine(port, packet, PacketLength(packet), KSRV_LOG_RECV, 0);
        return 1;
    });
}

}  // extern "C"
