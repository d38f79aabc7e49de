#pragma once
// The PC's side of the RV link, written out byte by byte for the organizer's tests.
#include <gtest/gtest.h>

#include <string>

#include "simkit/raw_port.hpp"

namespace simtest {

using simkit::Bytes;

inline Bytes Packet(uint8_t kind, uint16_t code, const Bytes& data) {
    Bytes out = {kind, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF),
                 static_cast<uint8_t>(data.size() & 0xFF), static_cast<uint8_t>(data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 1; i < out.size(); ++i) sum += out[i];
    out.push_back(static_cast<uint8_t>(sum & 0xFF));
    out.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
    return out;
}

struct Received {
    uint8_t kind = 0;
    uint16_t code = 0;
    Bytes data;
    bool complete = false;
    bool checksumOk = false;
};

class RvPc {
public:
    explicit RvPc(const std::string& device) : port_(device, 19200) {}
    simkit::RawPort& port() { return port_; }

    // Connection wait: the organizer's 0x00 0x05, our 0x00 0x16, its first packet.
    Received WaitConnection() {
        Bytes seen = port_.ReadUntil({0x00, 0x05}, 5000);
        EXPECT_FALSE(seen.empty()) << "no announcement";
        AnswerCall();
        return ReadPacket();
    }

    // Our 0x00 0x16 to the organizer's call, and its echo. The organizer calls again every
    // interval until an answer reaches it, so calls that crossed ours on the line may come
    // before the echo; nothing else may.
    void AnswerCall() {
        port_.Write(Bytes{0x00, 0x16});
        Bytes seen = port_.ReadUntil({0x00, 0x16}, 2000);
        bool callsThenEcho = seen.size() >= 2 && seen.size() % 2 == 0;
        for (size_t i = 0; callsThenEcho && i + 2 < seen.size(); i += 2)
            callsThenEcho = seen[i] == 0x00 && seen[i + 1] == 0x05;
        EXPECT_TRUE(callsThenEcho) << "echo of the handshake answer, after repeated calls only; read " << seen.size()
                                   << " bytes";
    }

    // Active handshake before a command: 0x00 0x05 out, its echo and the organizer's 0x00 0x16 in.
    void Handshake() {
        port_.Write(Bytes{0x00, 0x05});
        EXPECT_EQ(port_.Read(4, 2000), (Bytes{0x00, 0x05, 0x00, 0x16}));
    }

    // Writes a packet and reads its echo back.
    void Send(const Bytes& packet) {
        port_.Write(packet);
        EXPECT_EQ(port_.Read(packet.size(), 2000), packet) << "echo";
    }

    Received ReadPacket(int timeoutMs = 3000) {
        Received r;
        Bytes header = port_.Read(5, timeoutMs);
        if (header.size() < 5) return r;
        r.kind = header[0];
        r.code = static_cast<uint16_t>(header[1] << 8 | header[2]);
        size_t length = header[3] | header[4] << 8;
        Bytes rest = port_.Read(length + 2, timeoutMs);
        if (rest.size() < length + 2) return r;
        r.data.assign(rest.begin(), rest.begin() + static_cast<long>(length));
        unsigned sum = 0;
        for (size_t i = 1; i < 5; ++i) sum += header[i];
        for (uint8_t b : r.data) sum += b;
        r.checksumOk = (sum & 0xFFFF) == static_cast<unsigned>(rest[length] | rest[length + 1] << 8);
        r.complete = true;
        return r;
    }

    Received Command(uint16_t code, const Bytes& data = {}) {
        Handshake();
        Send(Packet(0x01, code, data));
        return ReadPacket();
    }

    Received Data(uint16_t block, const Bytes& body) {
        Send(Packet(0x02, block, body));
        return ReadPacket();
    }

    // Answers an organizer data packet and, unless it was the last, receives the next one.
    Received Answer(uint16_t code = 0xF200) {
        Send(Packet(0x01, code, {}));
        return ReadPacket();
    }

private:
    simkit::RawPort port_;
};

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace simtest
