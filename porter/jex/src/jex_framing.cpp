// The two framings of CJexPort: checksummed blocks with the ENQ/SYN/ACK handshake over the
// docking station; raw writes and framed or EOF-ended replies over infrared.
#include <algorithm>

#include "jex/jex_port.hpp"

namespace jex {
namespace {

constexpr uint8_t kMoreFrames = 0x7E;
constexpr uint8_t kLastFrameFlag = 0x80;
constexpr uint8_t kEndOfFile = 0x1A;
// Blocks 1..0xFFFE and the last one: the longest message the numbering can carry.
constexpr size_t kLongestDockingMessage = size_t{0xFFFF} * kBlockSize;

void PutLe16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::string ControlFrame(uint8_t code) {
    return std::string("\x00\x00\x00\x00\x00\x96\x82", 7) + static_cast<char>(code);
}

uint16_t Checksum16(std::string_view data) {
    uint32_t sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

std::string DataBlock(uint16_t number, std::string_view data) {
    std::string block("\x00\x00\x00\x00\x00\x96\x81\x10", 8);
    PutLe16(block, number);
    block.append("\x01\x40\xFE", 3);
    PutLe16(block, static_cast<uint16_t>(data.size()));
    block.append(data);
    PutLe16(block, Checksum16(data));
    return block;
}

// ---------------------------------------------------------------------------------------------
// Docking station

bool CJexPort::SendControl(uint8_t code, uint32_t timeoutMs) {
    ScopedTimer timer(*this, timeoutMs);
    return Write(ControlFrame(code), timer.Slot());
}

int CJexPort::ReceiveControl(uint32_t timeoutMs) {
    ScopedTimer timer(*this, timeoutMs);
    uint8_t byte = 0;
    for (;;) {
        do {
            if (!NextByte(byte, timer.Slot())) return -1;
        } while (byte != 0x00);
        do {
            if (!NextByte(byte, timer.Slot())) return -1;
        } while (byte == 0x00);
        if (byte != 0x96) continue;
        if (!NextByte(byte, timer.Slot())) return -1;
        if (byte != 0x82) continue;
        if (!NextByte(byte, timer.Slot())) return -1;
        return byte;
    }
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

bool CJexPort::ReadBlockBody(uint16_t expected, std::string& data, bool* last) {
    ScopedTimer timer(*this, kJexTimings.blockWriteMs);
    const int slot = timer.Slot();
    uint8_t byte = 0;
    auto next = [&] { return NextByte(byte, slot); };
    for (;;) {
        do {
            if (!next()) return false;
        } while (byte != 0x00);
        do {
            if (!next()) return false;
        } while (byte == 0x00);
        if (byte != 0x96) continue;
        if (!next()) return false;
        if (byte == 0x81) break;
    }
    uint8_t head[6];
    for (uint8_t& b : head) {
        if (!next()) return false;
        b = byte;
    }
    // head: 0x10, number (2), 0x01 0x40 0xFE, then the length follows
    const uint16_t number = static_cast<uint16_t>(head[1] | head[2] << 8);
    uint8_t lengthBytes[2];
    for (uint8_t& b : lengthBytes) {
        if (!next()) return false;
        b = byte;
    }
    const size_t length = static_cast<size_t>(lengthBytes[0] | lengthBytes[1] << 8);
    if (length > kBlockSize) return false;
    data.clear();
    data.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (!next()) return false;
        data.push_back(static_cast<char>(byte));
    }
    uint8_t sum[2];
    for (uint8_t& b : sum) {
        if (!next()) return false;
        b = byte;
    }
    if (Checksum16(data) != static_cast<uint16_t>(sum[0] | sum[1] << 8)) return false;
    if (number != expected && number != kLastBlock) return false;
    *last = number == kLastBlock;
    return true;
}

bool CJexPort::ReceiveBlock(uint16_t expected, std::string& data, bool* last, int messageSlot) {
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
            ok = ok && ReadBlockBody(expected, data, last);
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
    uint16_t expected = 1;
    std::string data;
    for (;;) {
        bool last = false;
        if (StopCheck(timer.Slot()) || !ReceiveBlock(expected, data, &last, timer.Slot()) ||
            reply.size() + data.size() > capacity) {
            reply.clear();
            return false;
        }
        reply += data;
        if (progress) StepProgress(static_cast<uint32_t>(reply.size()));
        if (last) return true;
        ++expected;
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

bool CJexPort::FramedReceive(std::string& reply, size_t capacity, uint32_t timeoutMs, bool flagEnded) {
    ScopedTimer timer(*this, timeoutMs);
    reply.clear();
    auto fail = [&] {
        reply.clear();
        return false;
    };
    for (;;) {
        uint8_t length = 0, flags = 0, byte = 0;
        if (!NextByte(length, timer.Slot()) || !NextByte(flags, timer.Slot())) return fail();
        for (uint8_t i = 0; i < length; ++i) {
            if (reply.size() >= capacity || !NextByte(byte, timer.Slot())) return fail();
            reply.push_back(static_cast<char>(byte));
        }
        if (flagEnded) {
            if (flags & kLastFrameFlag) return true;
        } else if (length != kMoreFrames) {
            // A length-ended reply must leave room in the buffer.
            return reply.size() < capacity ? true : fail();
        }
    }
}

bool CJexPort::ReceiveUntilEof(std::string& reply, size_t capacity, size_t stopCount, uint32_t timeoutMs) {
    ScopedTimer timer(*this, timeoutMs);
    reply.clear();
    uint8_t byte = 0;
    for (;;) {
        if (reply.size() >= capacity || !NextByte(byte, timer.Slot())) {
            reply.clear();
            return false;
        }
        reply.push_back(static_cast<char>(byte));
        if (byte == kEndOfFile || reply.size() == stopCount) return true;
    }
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
    return mode_ == kInfrared ? FramedReceive(reply, capacity, timeoutMs, flagEnded)
                              : DockingReceive(reply, capacity, timeoutMs, progress);
}

void CJexPort::StepProgress(uint32_t value) {
    if (porter::CProgressDlg* progress = Progress()) progress->Step(value);
}

}  // namespace jex
