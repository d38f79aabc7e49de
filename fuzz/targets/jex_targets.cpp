// The JEX port's receivers: the docking station's block exchange and the three kinds of
// infrared reply, fed the organizer's side of the line.
#include <array>

#include "jex_line.hpp"
#include "targets.hpp"

namespace fuzz {

namespace {

constexpr std::uint32_t kReplyWaitMs = 60000;
constexpr std::uint8_t kLastFrameFlag = 0x80;
constexpr std::uint8_t kMoreFrames = 0x7E;
constexpr char kEndOfFile = 0x1A;
// Reply buffers of the commands (the category box, the replies), and a few odd ones.
constexpr std::array<std::size_t, 6> kCapacities = {1, 4, 128, 512, 2048, 8192};

std::string_view Rest(const std::uint8_t* data, std::size_t size, std::size_t skip) {
    return {reinterpret_cast<const char*>(data) + skip, size - skip};
}

// The frames a framed infrared reply holds and how many input bytes they take; nothing when
// the reply does not end within the input and the capacity.
struct Framed {
    bool ok = false;
    std::string reply;
    std::size_t used = 0;
};
Framed ReadFrames(std::string_view in, std::size_t capacity, bool flagEnded) {
    Framed out;
    for (;;) {
        if (out.used + 2 > in.size()) return {};
        const auto length = static_cast<std::uint8_t>(in[out.used]);
        const auto flags = static_cast<std::uint8_t>(in[out.used + 1]);
        out.used += 2;
        for (std::size_t i = 0; i < length; ++i) {
            if (out.reply.size() >= capacity || out.used >= in.size()) return {};
            out.reply.push_back(in[out.used++]);
        }
        const bool last = flagEnded ? (flags & kLastFrameFlag) != 0 : length != kMoreFrames;
        if (!last) continue;
        out.ok = flagEnded || out.reply.size() < capacity;
        if (!out.ok) return {};
        return out;
    }
}

// The bytes the port reads next, up to count.
std::string NextBytes(jex::CJexPort& port, std::size_t count) {
    std::string next;
    std::uint8_t byte = 0;
    jex::ScopedTimer timer(port, kReplyWaitMs);
    while (next.size() < count && port.NextByte(byte, timer.Slot())) next.push_back(static_cast<char>(byte));
    return next;
}

}  // namespace

// Byte 0 chooses the reply buffer (bits 0-6) and the progress bar (bit 7); the rest is what
// the organizer sends. The port answers with SYN and ACK frames only; a reply it takes is made
// of the bytes received and fits its buffer.
void JexBlock(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t capacity = kCapacities[(data[0] & 0x7F) % kCapacities.size()];
    const std::string_view organizer = Rest(data, size, 1);
    JexRun run(jex::kDocking, organizer);
    std::string reply = "stale";
    const bool ok = run.Port().ReceiveReply(reply, capacity, kReplyWaitMs, (data[0] & 0x80) != 0, false);
    const std::string& written = run.Bench().Written();
    Check(written.size() % 8 == 0, "the port writes whole control frames");
    std::size_t acks = 0;
    for (std::size_t at = 0; at < written.size(); at += 8) {
        const std::string frame = written.substr(at, 8);
        Check(frame == jex::ControlFrame(jex::kSyn) || frame == jex::ControlFrame(jex::kAck),
              "the port answers with SYN or ACK");
        acks += frame == jex::ControlFrame(jex::kAck) ? 1 : 0;
    }
    if (!ok) {
        Check(reply.empty(), "a failed receive leaves no reply");
        return;
    }
    Check(reply.size() <= capacity, "a reply fits its buffer");
    Check(acks >= 1 && written.substr(written.size() - 8) == jex::ControlFrame(jex::kAck),
          "a reply ends with the last block acknowledged");
    Check(acks * jex::kBlockSize >= reply.size(), "every block of the reply was acknowledged");
    Check(IsSubsequence(reply, organizer), "a reply is made of the bytes received");
}

// Byte 0 chooses the kind (length-ended, flag-ended, up to the end-of-file byte) and the
// buffer, byte 1 the stop count of the last kind; the rest is the organizer's reply. The
// reply is exactly what the frames hold, and what follows it stays for the next read.
void JexInfrared(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const int kind = data[0] % 3;
    const std::size_t capacity = kCapacities[(data[0] / 3) % kCapacities.size()];
    const std::size_t stopCount = data[1];
    const std::string_view organizer = Rest(data, size, 2);
    JexRun run(jex::kInfrared, organizer);
    jex::CJexPort& port = run.Port();
    std::string reply = "stale";
    bool ok = false;
    std::size_t used = 0;
    if (kind == 2) {
        ok = port.ReceiveUntilEof(reply, capacity, stopCount, kReplyWaitMs);
        // The reply ends after the end-of-file byte or at the stop count (0: none), whichever
        // comes first; it must arrive and fit the buffer.
        const std::size_t eof = organizer.find(kEndOfFile);
        std::size_t end = eof == std::string_view::npos ? std::string_view::npos : eof + 1;
        if (stopCount != 0) end = std::min(end, stopCount);
        Check(ok == (end <= organizer.size() && end <= capacity),
              "an end-of-file reply is taken exactly when its end arrives within the buffer");
        if (ok) {
            Check(reply == organizer.substr(0, end), "the reply runs to the end-of-file byte or the stop count");
            used = reply.size();
        }
    } else {
        const bool flagEnded = kind == 1;
        ok = port.ReceiveReply(reply, capacity, kReplyWaitMs, false, flagEnded);
        const Framed expected = ReadFrames(organizer, capacity, flagEnded);
        Check(ok == expected.ok, "a framed reply is taken exactly when its frames end within the buffer");
        if (ok) {
            Check(reply == expected.reply, "the reply is the frames' data");
            used = expected.used;
        }
    }
    if (!ok) {
        Check(reply.empty(), "a failed receive leaves no reply");
        return;
    }
    Check(run.Bench().Written().empty(), "a reply is received without writing");
    const std::string after(organizer.substr(used, 16));
    Check(NextBytes(port, after.size()) == after, "the bytes after a reply stay for the next read");
}

}  // namespace fuzz
