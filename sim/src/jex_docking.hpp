#pragma once
// The JEX docking station's framing: numbered, checksummed blocks with control frames.
#include "jex_channel.hpp"

namespace sim::jex {

// Docking station: every message is cut into numbered, checksummed blocks, each handed over
// with ENQ, SYN and ACK control frames. No echo.
class DockingChannel : public Channel {
public:
    DockingChannel(PtyLine& line, ChannelHost& host, const Options& options);
    void SendStart(const Bytes& block) override;
    std::optional<Bytes> ReceiveCommand(TimePoint deadline) override;
    std::optional<Bytes> ReceivePayload(PayloadKind kind) override;
    bool SendReply(const Bytes& reply, ReplyStyle style) override;

private:
    struct Unit {
        enum Kind { Timeout, Control, Block } kind = Timeout;
        uint8_t code = 0;  // control frames
        uint16_t number = 0;
        Bytes data;
        bool checksumOk = true;
        std::string problem;  // a malformed block
    };
    Unit ReadUnit(TimePoint deadline);
    std::optional<uint8_t> Inner();
    void SendControl(uint8_t code);
    bool SendMessage(const Bytes& message, bool untilTaken);
    std::optional<Bytes> ReceiveMessage(TimePoint firstDeadline);

    PtyLine& line_;
    ChannelHost& host_;
    const Options& options_;
    unsigned blocksSent_ = 0;
    unsigned blocksReceived_ = 0;
    Bytes junk_;
};

}  // namespace sim::jex
