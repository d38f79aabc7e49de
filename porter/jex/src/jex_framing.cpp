// The two framings of CJexPort on the codec: checksummed blocks with the ENQ/SYN/ACK handshake over the
// docking station; raw writes and framed or EOF-ended replies over infrared.
#include <algorithm>

#include "jex/jex_port.hpp"

namespace jex {
namespace {

// Blocks 1..0xFFFE and the last one: the longest message the numbering can carry.
constexpr size_t kLongestDockingMessage = size_t{0xFFFF} * kBlockSize;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Docking station

bool CJexPort::SendControl(uint8_t code, uint32_t timeoutMs) {
    ScopedTimer timer(*this, timeoutMs);
    return Write(ControlFrame(code), timer.Slot());
}

int CJexPort::ReceiveControl(uint32_t timeoutMs) {
    ScopedTimer timer(*this, timeoutMs);
    DockingParser parser = DockingParser::ForControl();
    uint8_t byte = 0;
    while (NextByte(byte, timer.Slot()))
        if (parser.Push(byte) == Parsed::Control) return parser.ControlCode();
    return -1;
}

// A block's first window is six minutes; a message with a time-out of its own (every command)
// ends its blocks' attempts when that time-out passes, so a silent organizer fails the command
// after its time-out instead of after the windows.
bool CJexPort::SendBlock(uint16_t number, std::string_view data, int messageSlot) {
    const std::string block = DataBlock(number, data);
    for (uint32_t windowMs : {kJexTimings.blockFirstWindowMs, kJexTimings.blockSecondWindowMs}) {
        ScopedTimer window(*this, windowMs);
        while (!Expired(window.Slot()) && !Expired(messageSlot) && error_ == kErrorNone && !lineBroken_) {
            if (!SendControl(kEnq, kJexTimings.controlWaitMs)) continue;
            if (ReceiveControl(kJexTimings.controlWaitMs) != kSyn) continue;
            bool written = false;
            {
                ScopedTimer write(*this, kJexTimings.blockWriteMs);
                written = Write(block, write.Slot()) && WaitDrained(write.Slot());
            }
            if (written && ReceiveControl(kJexTimings.answerWaitMs) == kAck) return Pause(kJexTimings.afterAckPauseMs);
            break;  // anything but ACK ends this attempt
        }
        if (error_ != kErrorNone || lineBroken_) return false;
    }
    return false;
}

bool CJexPort::ReadBlockBody(uint16_t expected, DockingParser& parser) {
    ScopedTimer timer(*this, kJexTimings.blockWriteMs);
    parser = DockingParser::ForBlock(expected);
    uint8_t byte = 0;
    Parsed parsed = Parsed::NeedMore;
    while (parsed == Parsed::NeedMore) {
        if (!NextByte(byte, timer.Slot())) return false;
        parsed = parser.Push(byte);
    }
    return parsed == Parsed::Block;
}

bool CJexPort::ReceiveBlock(uint16_t expected, DockingParser& block, int messageSlot) {
    for (uint32_t windowMs : {kJexTimings.blockFirstWindowMs, kJexTimings.blockSecondWindowMs}) {
        ScopedTimer window(*this, windowMs);
        while (!StopCheck(window.Slot()) && !Expired(messageSlot) && !lineBroken_) {
            if (ReceiveControl(kJexTimings.controlWaitMs) != kEnq) continue;
            if (!SendControl(kSyn, kJexTimings.controlWaitMs)) continue;
            bool ok = false;
            {
                ScopedTimer arrival(*this, kJexTimings.answerWaitMs);
                ok = AwaitByte(arrival.Slot());
            }
            ok = ok && ReadBlockBody(expected, block);
            if (ok) {
                ScopedTimer ack(*this, kJexTimings.answerWaitMs);
                ok = Write(ControlFrame(kAck), ack.Slot());
            }
            if (ok) return Pause(kJexTimings.afterAckPauseMs);
            break;  // a failure after SYN ends this attempt
        }
        if (error_ != kErrorNone || lineBroken_) return false;
    }
    return false;
}

bool CJexPort::DockingSend(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase) {
    if (message.size() > kLongestDockingMessage) return false;
    ScopedTimer timer(*this, timeoutMs);
    size_t pos = 0;
    uint16_t number = 1;
    for (;;) {
        if (StopCheck(timer.Slot())) return false;
        const size_t size = std::min(kBlockSize, message.size() - pos);
        const bool last = pos + size == message.size();
        if (!SendBlock(last ? kLastBlock : number, message.substr(pos, size), timer.Slot())) return false;
        pos += size;
        ++number;
        if (progress) StepProgress(progressBase + static_cast<uint32_t>(pos));
        if (last) return true;
    }
}

bool CJexPort::DockingReceive(std::string& reply, size_t capacity, uint32_t timeoutMs, bool progress) {
    ScopedTimer timer(*this, timeoutMs);
    reply.clear();
    DockingReplyAssembler assembler(capacity);
    for (;;) {
        DockingParser block = DockingParser::ForBlock(assembler.Expected());
        if (StopCheck(timer.Slot()) || !ReceiveBlock(assembler.Expected(), block, timer.Slot())) return false;
        const Parsed parsed = assembler.Add(block);
        if (parsed == Parsed::Oversize) return false;
        if (progress) StepProgress(static_cast<uint32_t>(assembler.Size()));
        if (parsed == Parsed::Reply) {
            reply = assembler.TakeReply();
            return true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Infrared

bool CJexPort::RawSend(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase) {
    ScopedTimer timer(*this, timeoutMs);
    for (size_t pos = 0; pos < message.size();) {
        const size_t size = std::min(kInfraredPiece, message.size() - pos);
        if (!Write(message.substr(pos, size), timer.Slot()) || !WaitDrained(timer.Slot())) return false;
        pos += size;
        if (progress) StepProgress(progressBase + static_cast<uint32_t>(pos));
        if (StopCheck(timer.Slot())) return false;
    }
    return true;
}

bool CJexPort::InfraredReceive(std::string& reply, InfraredReplyParser parser, uint32_t timeoutMs) {
    ScopedTimer timer(*this, timeoutMs);
    reply.clear();
    uint8_t byte = 0;
    while (parser.State() == Parsed::NeedMore) {
        if (!NextByte(byte, timer.Slot())) return false;
        parser.Push(byte);
    }
    if (parser.State() != Parsed::Reply) return false;
    reply = parser.Reply();
    return true;
}

bool CJexPort::ReceiveUntilEof(std::string& reply, size_t capacity, size_t stopCount, uint32_t timeoutMs) {
    return InfraredReceive(reply, InfraredReplyParser(InfraredReplyKind::EofEnded, capacity, stopCount), timeoutMs);
}

// ---------------------------------------------------------------------------------------------
// Messages

bool CJexPort::SendMessage(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase) {
    if (!IsOpen()) return false;
    return mode_ == kInfrared ? RawSend(message, timeoutMs, progress, progressBase)
                              : DockingSend(message, timeoutMs, progress, progressBase);
}

bool CJexPort::ReceiveReply(std::string& reply, size_t capacity, uint32_t timeoutMs, bool progress, bool flagEnded) {
    if (!IsOpen()) return false;
    const InfraredReplyKind kind = flagEnded ? InfraredReplyKind::FlagEnded : InfraredReplyKind::LengthEnded;
    return mode_ == kInfrared ? InfraredReceive(reply, InfraredReplyParser(kind, capacity), timeoutMs)
                              : DockingReceive(reply, capacity, timeoutMs, progress);
}

void CJexPort::StepProgress(uint32_t value) {
    if (porter::CProgressDlg* progress = Progress()) progress->Step(value);
}

}  // namespace jex
