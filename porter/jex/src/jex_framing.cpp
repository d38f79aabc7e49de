// The two framings of JexSession on the codec: checksummed blocks with the ENQ/SYN/ACK handshake over the
// docking station; raw writes and framed or EOF-ended replies over infrared.
#include <algorithm>

#include "jex/jex_session.hpp"

namespace jex {
namespace {

// Blocks 1..0xFFFE and the last one: the longest message the numbering can carry.
constexpr size_t kLongestDockingMessage = size_t{0xFFFF} * kBlockSize;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Docking station

bool JexSession::SendControl(uint8_t code, uint32_t timeoutMs) {
    // Writes one control frame within the time-out.
    const platform::Deadline timer = DeadlineIn(timeoutMs);
    return line_.Write(ControlFrame(code), timer);
}

int JexSession::ReceiveControl(uint32_t timeoutMs) {
    const platform::Deadline timer = DeadlineIn(timeoutMs);
    // A fresh control parser per call, so data blocks and noise on the line are skipped. The
    // result is -1 on time-out, stop or a broken line.
    DockingParser parser = DockingParser::ForControl();
    uint8_t byte = 0;
    while (line_.NextByte(byte, timer))
        if (parser.Push(byte) == Parsed::Control) return parser.ControlCode();
    return -1;
}

// A block's first window is six minutes; a message with a time-out of its own (every command)
// ends its blocks' attempts when that time-out passes, so a silent organizer fails the command
// after its time-out instead of after the windows.
bool JexSession::SendBlock(uint16_t number, std::string_view data, const platform::Deadline& message) {
    const std::string block = DataBlock(number, data);
    // Each attempt is: ENQ, expect SYN, write and drain the block, expect ACK. Attempts repeat
    // within a first window, then within a second one.
    for (uint32_t windowMs : {kJexTimings.blockFirstWindowMs, kJexTimings.blockSecondWindowMs}) {
        const platform::Deadline window = DeadlineIn(windowMs);
        while (!Expired(window) && !Expired(message) && error_ == kErrorNone && !LineBroken()) {
            // A failed ENQ write or a missing SYN retries within the same window.
            if (!SendControl(kEnq, kJexTimings.controlWaitMs)) continue;
            if (ReceiveControl(kJexTimings.controlWaitMs) != kSyn) continue;
            bool written = false;
            {
                const platform::Deadline write = DeadlineIn(kJexTimings.blockWriteMs);
                written = line_.Write(block, write) && line_.WaitDrained(write);
            }
            // The pause after ACK comes before the next block is offered.
            if (written && ReceiveControl(kJexTimings.answerWaitMs) == kAck) return Pause(kJexTimings.afterAckPauseMs);
            break;  // anything but ACK ends this attempt
        }
        // An error or a broken line ends both windows. A mere time-out moves on to the second
        // window.
        if (error_ != kErrorNone || LineBroken()) return false;
    }
    // Both windows passed without ACK, or the message deadline expired.
    return false;
}

bool JexSession::ReadBlockBody(uint16_t expected, DockingParser& parser) {
    // The whole block must arrive within blockWriteMs. A fresh parser means no partial state from
    // an earlier attempt carries over.
    const platform::Deadline timer = DeadlineIn(kJexTimings.blockWriteMs);
    parser = DockingParser::ForBlock(expected);
    uint8_t byte = 0;
    Parsed parsed = Parsed::NeedMore;
    while (parsed == Parsed::NeedMore) {
        if (!line_.NextByte(byte, timer)) return false;
        parsed = parser.Push(byte);
    }
    // A checksum, sequence or size fault fails this attempt just like a time-out.
    return parsed == Parsed::Block;
}

bool JexSession::ReceiveBlock(uint16_t expected, DockingParser& block, const platform::Deadline& message) {
    // Mirrors SendBlock: wait for ENQ, answer SYN, read the block, answer ACK, over the same two
    // windows.
    for (uint32_t windowMs : {kJexTimings.blockFirstWindowMs, kJexTimings.blockSecondWindowMs}) {
        const platform::Deadline window = DeadlineIn(windowMs);
        while (!StopCheck(window) && !Expired(message) && !LineBroken()) {
            if (ReceiveControl(kJexTimings.controlWaitMs) != kEnq) continue;
            if (!SendControl(kSyn, kJexTimings.controlWaitMs)) continue;
            bool ok = false;
            {
                const platform::Deadline arrival = DeadlineIn(kJexTimings.answerWaitMs);
                // Waits for the block's first byte without consuming it.
                ok = line_.AwaitByte(arrival);
            }
            ok = ok && ReadBlockBody(expected, block);
            if (ok) {
                const platform::Deadline ack = DeadlineIn(kJexTimings.answerWaitMs);
                ok = line_.Write(ControlFrame(kAck), ack);
            }
            if (ok) return Pause(kJexTimings.afterAckPauseMs);
            break;  // a failure after SYN ends this attempt
        }
        if (error_ != kErrorNone || LineBroken()) return false;
    }
    return false;
}

bool JexSession::DockingSend(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase) {
    // A message the numbering cannot carry is refused before anything is sent.
    if (message.size() > kLongestDockingMessage) return false;
    const platform::Deadline timer = DeadlineIn(timeoutMs);
    size_t pos = 0;
    uint16_t number = 1;
    for (;;) {
        if (StopCheck(timer)) return false;
        // Pieces are at most kBlockSize long. A message of two and a half blocks goes as blocks 1,
        // 2 and kLastBlock. An empty message goes as one empty block numbered kLastBlock.
        const size_t size = std::min(kBlockSize, message.size() - pos);
        const bool last = pos + size == message.size();
        if (!SendBlock(last ? kLastBlock : number, message.substr(pos, size), timer)) return false;
        pos += size;
        ++number;
        // Progress counts bytes sent so far, offset by progressBase.
        if (progress) host_.ShowProgress(progressBase + static_cast<uint32_t>(pos));
        if (last) return true;
    }
}

bool JexSession::DockingReceive(std::string& reply, size_t capacity, uint32_t timeoutMs, bool progress) {
    const platform::Deadline timer = DeadlineIn(timeoutMs);
    // Cleared first, so a failure always leaves the reply empty.
    reply.clear();
    DockingReplyAssembler assembler(capacity);
    for (;;) {
        // Each block is checked against the assembler's next expected number, and the assembler's
        // capacity bounds the whole reply.
        DockingParser block = DockingParser::ForBlock(assembler.Expected());
        if (StopCheck(timer) || !ReceiveBlock(assembler.Expected(), block, timer)) return false;
        const Parsed parsed = assembler.Add(block);
        if (parsed == Parsed::Oversize) return false;
        if (progress) host_.ShowProgress(static_cast<uint32_t>(assembler.Size()));
        if (parsed == Parsed::Reply) {
            reply = assembler.TakeReply();
            return true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Infrared

bool JexSession::RawSend(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase) {
    const platform::Deadline timer = DeadlineIn(timeoutMs);
    for (size_t pos = 0; pos < message.size();) {
        // Each piece is written and drained before the next. A stop then takes effect between
        // pieces. An empty message writes nothing and succeeds.
        const size_t size = std::min(kInfraredPiece, message.size() - pos);
        if (!line_.Write(message.substr(pos, size), timer) || !line_.WaitDrained(timer)) return false;
        pos += size;
        if (progress) host_.ShowProgress(progressBase + static_cast<uint32_t>(pos));
        if (StopCheck(timer)) return false;
    }
    return true;
}

// The parser comes by value, fresh for each call. An Oversize parser fails the receive and leaves
// the reply empty.
bool JexSession::InfraredReceive(std::string& reply, InfraredReplyParser parser, uint32_t timeoutMs) {
    const platform::Deadline timer = DeadlineIn(timeoutMs);
    reply.clear();
    uint8_t byte = 0;
    while (parser.State() == Parsed::NeedMore) {
        if (!line_.NextByte(byte, timer)) return false;
        parser.Push(byte);
    }
    if (parser.State() != Parsed::Reply) return false;
    reply = parser.Reply();
    return true;
}

bool JexSession::ReceiveUntilEof(std::string& reply, size_t capacity, size_t stopCount, uint32_t timeoutMs) {
    return InfraredReceive(reply, InfraredReplyParser(InfraredReplyKind::EofEnded, capacity, stopCount), timeoutMs);
}

// ---------------------------------------------------------------------------------------------
// Messages

bool JexSession::SendMessage(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase) {
    if (!IsOpen()) return false;
    // Infrared sends raw bytes; the docking station sends numbered blocks with the handshake.
    return mode_ == kInfrared ? RawSend(message, timeoutMs, progress, progressBase)
                              : DockingSend(message, timeoutMs, progress, progressBase);
}

bool JexSession::ReceiveReply(std::string& reply, size_t capacity, uint32_t timeoutMs, bool progress, bool flagEnded) {
    if (!IsOpen()) return false;
    // flagEnded matters only over infrared. Docking replies end with the kLastBlock block.
    const InfraredReplyKind kind = flagEnded ? InfraredReplyKind::FlagEnded : InfraredReplyKind::LengthEnded;
    return mode_ == kInfrared ? InfraredReceive(reply, InfraredReplyParser(kind, capacity), timeoutMs)
                              : DockingReceive(reply, capacity, timeoutMs, progress);
}

}  // namespace jex
