#pragma once
// The JEX infrared framing: raw commands, length- or flag-ended reply frames.
#include "jex_channel.hpp"

namespace sim::jex {

// Infrared: commands and payloads arrive raw; replies go out as length-prefixed frames
// (ended by length or by a flag, as the command expects) or as raw bytes.
class InfraredChannel : public Channel {
public:
    InfraredChannel(PtyLine& line, ChannelHost& host, const Options& options);
    void SendStart(const Bytes& block) override;
    std::optional<Bytes> ReceiveCommand(TimePoint deadline) override;
    std::optional<Bytes> ReceivePayload(PayloadKind kind) override;
    bool SendReply(const Bytes& reply, ReplyStyle style) override;

private:
    Bytes Frame(const Bytes& reply, ReplyStyle style) const;
    std::optional<uint8_t> Inner();
    bool ReadInto(Bytes& out, size_t count);
    bool ReadLine(Bytes& out);

    PtyLine& line_;
    ChannelHost& host_;
    const Options& options_;
    unsigned repliesSent_ = 0;
};

}  // namespace sim::jex
