// The infrared framing of the JEX organizer.
#include "jex_infrared.hpp"

#include <algorithm>
#include <cstring>

#include "jex_box.hpp"

namespace sim::jex {

namespace {
constexpr uint8_t kEof = 0x1A;
constexpr uint8_t kMoreFollows = 0x7E;  // length that continues a length-ended reply
constexpr uint8_t kLastFrame = 0x80;    // flag that ends a flag-ended reply
constexpr size_t kFlagFrame = 64;
constexpr size_t kLongestCommand = 64;
const char kSetBaud[] = "WSYS SET BAUD ";
}  // namespace

InfraredChannel::InfraredChannel(PtyLine& line, ChannelHost& host, const Options& options)
    : line_(line), host_(host), options_(options) {}

std::optional<uint8_t> InfraredChannel::Inner() {
    return line_.ReadByte(After(options_.byteTimeoutMs));
}

bool InfraredChannel::ReadInto(Bytes& out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        auto byte = Inner();
        if (!byte) return false;
        out.push_back(*byte);
    }
    return true;
}

bool InfraredChannel::ReadLine(Bytes& out) {
    for (;;) {
        auto byte = Inner();
        if (!byte) return false;
        out.push_back(*byte);
        if (out.size() >= 2 && out[out.size() - 2] == '\r' && out.back() == '\n') return true;
    }
}

Bytes InfraredChannel::Frame(const Bytes& reply, ReplyStyle style) const {
    Bytes out;
    if (style == ReplyStyle::Raw) return reply;
    if (style == ReplyStyle::LengthEnded) {
        // Full frames of 0x7E say "more follows"; a shorter one (possibly empty) ends the reply.
        size_t pos = 0;
        for (;;) {
            size_t n = std::min<size_t>(kMoreFollows, reply.size() - pos);
            out.push_back(static_cast<uint8_t>(n));
            out.push_back(0x00);
            out.insert(out.end(), reply.begin() + static_cast<long>(pos), reply.begin() + static_cast<long>(pos + n));
            pos += n;
            if (n != kMoreFollows) return out;
        }
    }
    // Flag-ended: the first frame carries one byte, so a reader that stops at a short frame
    // would see a cut reply; the last frame carries the flag.
    if (reply.empty()) return {0x00, kLastFrame};
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t n = pos == 0 && reply.size() > 1 ? 1 : std::min(kFlagFrame, reply.size() - pos);
        bool last = pos + n == reply.size();
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(last ? kLastFrame : 0x00);
        out.insert(out.end(), reply.begin() + static_cast<long>(pos), reply.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    return out;
}

bool InfraredChannel::SendReply(const Bytes& reply, ReplyStyle style) {
    unsigned count = ++repliesSent_;
    Bytes framed = Frame(reply, style);
    host_.DamageUnit(framed, count, framed.size());
    line_.Send(framed);
    host_.AfterUnit(count);
    return true;
}

void InfraredChannel::SendStart(const Bytes& block) {
    // The start block goes out again every interval until the PC's first command arrives.
    // Copies the PC purges when it opens its port are never seen, so faults leave them alone.
    Bytes framed = Frame(block, ReplyStyle::LengthEnded);
    for (;;) {
        if (!line_.OutputPending()) line_.Send(framed);
        if (line_.WaitInput(After(options_.announceMs))) return;
    }
}

std::optional<Bytes> InfraredChannel::ReceiveCommand(TimePoint deadline) {
    auto first = line_.ReadByte(deadline);
    if (!first) return std::nullopt;
    Bytes command{*first};
    while (command.back() != 0x00) {
        auto byte = Inner();
        if (!byte || command.size() > kLongestCommand) {
            host_.ChannelViolation("missing-terminator", "command without its NUL: " + ToHex(command));
            return Bytes{};
        }
        command.push_back(*byte);
    }
    // The rate change carries a rate code and a second NUL after its text.
    if (command.size() == sizeof kSetBaud && std::memcmp(command.data(), kSetBaud, sizeof kSetBaud - 1) == 0) {
        if (!ReadInto(command, 2)) host_.ChannelViolation("missing-terminator", "rate change without its rate code");
    }
    return command;
}

std::optional<Bytes> InfraredChannel::ReceivePayload(PayloadKind kind) {
    Bytes out;
    auto cut = [&](const std::string& what) -> std::optional<Bytes> {
        host_.ChannelViolation("incomplete-payload", what + " stopped after " + std::to_string(out.size()) + " bytes");
        return std::nullopt;
    };
    switch (kind) {
        case PayloadKind::DataSection:
            // The data section ends with its end-of-file byte.
            for (;;) {
                auto byte = Inner();
                if (!byte) return cut("data section");
                out.push_back(*byte);
                if (*byte == kEof) return out;
            }
        case PayloadKind::BoxOrCategories: {
            if (!ReadInto(out, 4)) return cut("box");
            if (std::memcmp(out.data(), "\"F\",", 4) == 0) {
                // Box file: the F line, then "IT" and "D" lines that carry their lengths, then EOF.
                if (!ReadLine(out)) return cut("box file");
                for (;;) {
                    auto byte = Inner();
                    if (!byte) return cut("box file");
                    out.push_back(*byte);
                    if (*byte == kEof) return out;
                    size_t tagStart = out.size() - 1;
                    if (!ReadInto(out, 3)) return cut("box file");
                    if (out[tagStart] == '"' && out[tagStart + 1] == 'I' && !ReadInto(out, 1)) return cut("box file");
                    if (!ReadInto(out, 4)) return cut("box file");
                    uint32_t length = Be32(out.data() + out.size() - 4);
                    if (length > (1u << 24)) {
                        host_.ChannelViolation("bad-box-file", "line announces " + std::to_string(length) + " bytes");
                        return out;
                    }
                    if (!ReadInto(out, length)) return cut("box file");
                }
            }
            // A category box tells its own length once its header has arrived.
            for (;;) {
                bool malformed = false;
                size_t total = BoxLengthSoFar(out, malformed);
                if (malformed) {
                    host_.ChannelViolation("bad-category-box", "box that cannot be measured: " +
                                                                   ToHex(out.data(), std::min<size_t>(out.size(), 32)));
                    return out;
                }
                if (total != 0 && out.size() >= total) return out;
                if (!ReadInto(out, total != 0 ? total - out.size() : 1)) return cut("category box");
            }
        }
        case PayloadKind::ProgramFile: {
            if (!ReadLine(out) || !ReadLine(out) || !ReadInto(out, 5)) return cut("program file message");
            if (!ReadInto(out, out.back())) return cut("program file message");
            return out;
        }
        case PayloadKind::Chunk:
            if (!ReadInto(out, 2) || !ReadInto(out, Be16(out.data()))) return cut("program chunk");
            return out;
    }
    return std::nullopt;
}

}  // namespace sim::jex
