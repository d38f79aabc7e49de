#pragma once
// The PC's side of the JEX framings, written out byte by byte for the organizer's tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rv_pc.hpp"
#include "simkit/raw_port.hpp"

namespace simtest {

constexpr uint8_t kEnq = 0x05, kSyn = 0x16, kAck = 0x06;

inline Bytes Control(uint8_t code) {
    return {0, 0, 0, 0, 0, 0x96, 0x82, code};
}

inline Bytes Block(uint16_t number, const Bytes& data, bool goodSum = true) {
    Bytes out = {0,
                 0,
                 0,
                 0,
                 0,
                 0x96,
                 0x81,
                 0x10,
                 static_cast<uint8_t>(number & 0xFF),
                 static_cast<uint8_t>(number >> 8),
                 0x01,
                 0x40,
                 0xFE,
                 static_cast<uint8_t>(data.size() & 0xFF),
                 static_cast<uint8_t>(data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : data) sum += b;
    if (!goodSum) sum ^= 0x0101;
    out.push_back(static_cast<uint8_t>(sum & 0xFF));
    out.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
    return out;
}

inline Bytes Command(const std::string& text) {
    return Cat({Text(text), {0x00}});
}

class DockingPc {
public:
    explicit DockingPc(const std::string& device) : port_(device, 9600, true) {}
    simkit::RawPort& port() { return port_; }

    struct Frame {
        bool control = false;
        uint8_t code = 0;
        uint16_t number = 0;
        Bytes data;
        bool checksumOk = false;
    };

    // Hunts for the next frame as the PC's reader does.
    std::optional<Frame> ReadFrame(int timeoutMs = 3000) {
        for (;;) {
            Bytes b = port_.Read(1, timeoutMs);
            if (b.empty()) return std::nullopt;
            if (b[0] != 0x00) continue;
            do {
                b = port_.Read(1, timeoutMs);
            } while (!b.empty() && b[0] == 0x00);
            if (b.empty() || b[0] != 0x96) continue;
            b = port_.Read(1, timeoutMs);
            if (b.empty()) return std::nullopt;
            Frame frame;
            if (b[0] == 0x82) {
                Bytes code = port_.Read(1, timeoutMs);
                if (code.empty()) return std::nullopt;
                frame.control = true;
                frame.code = code[0];
                return frame;
            }
            if (b[0] != 0x81) continue;
            Bytes head = port_.Read(8, timeoutMs);
            if (head.size() < 8) return std::nullopt;
            frame.number = static_cast<uint16_t>(head[1] | head[2] << 8);
            size_t length = head[6] | head[7] << 8;
            Bytes rest = port_.Read(length + 2, timeoutMs);
            if (rest.size() < length + 2) return std::nullopt;
            frame.data.assign(rest.begin(), rest.begin() + static_cast<long>(length));
            unsigned sum = 0;
            for (uint8_t x : frame.data) sum += x;
            frame.checksumOk = (sum & 0xFFFF) == static_cast<unsigned>(rest[length] | rest[length + 1] << 8);
            return frame;
        }
    }

    // Receives one message: ENQ, our SYN, a block, our ACK, until block 0xFFFF.
    std::optional<Bytes> Receive() {
        Bytes message;
        for (;;) {
            auto enq = ReadFrame();
            if (!enq) return std::nullopt;
            if (!enq->control || enq->code != kEnq) continue;
            port_.Write(Control(kSyn));
            auto block = ReadFrame();
            while (block && block->control && block->code == kEnq) block = ReadFrame();
            if (!block || block->control) return std::nullopt;
            EXPECT_TRUE(block->checksumOk);
            message.insert(message.end(), block->data.begin(), block->data.end());
            port_.Write(Control(kAck));
            if (block->number == 0xFFFF) return message;
        }
    }

    // Sends one block; true when the organizer acknowledged it.
    bool SendBlock(const Bytes& block) {
        port_.Write(Control(kEnq));
        auto syn = ReadFrame();
        if (!syn || !syn->control || syn->code != kSyn) return false;
        port_.Write(block);
        auto ack = ReadFrame(400);
        return ack && ack->control && ack->code == kAck;
    }

    // Sends one block that the organizer should refuse, and calls again at once: the organizer
    // answers the block before it answers the call, so its SYN coming first shows that it sent
    // no ACK, without waiting for one that never comes. The organizer then takes the next call
    // as a repeat of this one. True when the SYN came first.
    bool SendRefusedBlock(const Bytes& block) {
        port_.Write(Control(kEnq));
        auto syn = ReadFrame();
        if (!syn || !syn->control || syn->code != kSyn) return false;
        port_.Write(block);
        port_.Write(Control(kEnq));
        auto answer = ReadFrame();
        return answer && answer->control && answer->code == kSyn;
    }

    bool Send(const Bytes& message) {
        size_t pos = 0;
        uint16_t number = 1;
        do {
            size_t n = std::min<size_t>(2048, message.size() - pos);
            bool last = pos + n == message.size();
            if (!SendBlock(Block(last ? 0xFFFF : number, Bytes(message.begin() + static_cast<long>(pos),
                                                               message.begin() + static_cast<long>(pos + n)))))
                return false;
            pos += n;
            ++number;
            if (last) return true;
        } while (true);
    }

    std::optional<Bytes> Exchange(const Bytes& message) {
        if (!Send(message)) return std::nullopt;
        return Receive();
    }

private:
    simkit::RawPort port_;
};

// Infrared replies: frames of a length byte, a flags byte and the data.
struct FramedReply {
    Bytes data;
    std::vector<std::pair<uint8_t, uint8_t>> frames;  // (length, flags)
    bool complete = false;
};

inline FramedReply ReadFramed(simkit::RawPort& port, bool flagEnded, int timeoutMs = 3000) {
    FramedReply reply;
    for (;;) {
        Bytes head = port.Read(2, timeoutMs);
        if (head.size() < 2) return reply;
        reply.frames.emplace_back(head[0], head[1]);
        Bytes data = port.Read(head[0], timeoutMs);
        if (data.size() < head[0]) return reply;
        reply.data.insert(reply.data.end(), data.begin(), data.end());
        bool last = flagEnded ? (head[1] & 0x80) != 0 : head[0] != 0x7E;
        if (last) {
            reply.complete = true;
            return reply;
        }
    }
}

}  // namespace simtest
