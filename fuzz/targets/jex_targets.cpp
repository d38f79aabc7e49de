// The JEX codec's receivers: the docking station's blocks assembled into a reply and the three
// kinds of infrared reply, fed the organizer's bytes directly.
#include <array>

#include "jex/jex_codec.hpp"
#include "targets.hpp"

namespace fuzz {

namespace {

constexpr std::uint8_t kLastFrameFlag = 0x80;
constexpr std::uint8_t kMoreFrames = 0x7E;
constexpr char kEndOfFile = 0x1A;
// Reply buffers of the commands (the category box, the replies), and a few odd ones.
constexpr std::array<std::size_t, 6> kCapacities = {1, 4, 128, 512, 2048, 8192};

std::string_view Rest(const std::uint8_t* data, std::size_t size, std::size_t skip) {
    return {reinterpret_cast<const char*>(data) + skip, size - skip};
}

std::uint16_t Le16(std::string_view in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[at]) | static_cast<std::uint8_t>(in[at + 1]) << 8);
}

// Whether `part` is made of bytes of `whole` in their order.
bool IsSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

// The block the parser took, read back from the input it ended at: its type byte, number,
// length, data and checksum must be there and agree.
void CheckBlockInInput(std::string_view in, std::size_t end, const jex::DockingParser& block, std::uint16_t expected) {
    const std::string& data = block.BlockData();
    Check(end >= data.size() + 11, "a block holds its head, length and checksum");
    const std::size_t sumAt = end - 2;
    const std::size_t dataAt = sumAt - data.size();
    const std::size_t headAt = dataAt - 8;  // 6 head bytes, 2 length bytes
    Check(static_cast<std::uint8_t>(in[headAt - 1]) == 0x81, "a block follows its type byte");
    Check(in.substr(dataAt, data.size()) == data, "the block's data are the bytes received");
    Check(Le16(in, sumAt) == jex::Checksum16(data), "every block taken passed its checksum");
    Check(Le16(in, dataAt - 2) == data.size() && data.size() <= jex::kBlockSize,
          "the length agrees and is at most 2048");
    const std::uint16_t number = Le16(in, headAt + 1);
    Check(number == block.BlockNumber() && (number == expected || number == jex::kLastBlock),
          "every block taken is the one expected, or the last");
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

}  // namespace

// Byte 0 chooses the reply buffer (bits 0-6); the rest is what the organizer sends. Blocks
// with a fault are refused and the organizer's next ones read on, as a second attempt would.
// Every block the codec returns passed its checksum and order; a reply fits its buffer and is
// made of the bytes received.
void JexBlock(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t capacity = kCapacities[(data[0] & 0x7F) % kCapacities.size()];
    const std::string_view organizer = Rest(data, size, 1);
    jex::DockingReplyAssembler assembler(capacity);
    jex::DockingParser parser = jex::DockingParser::ForBlock(assembler.Expected());
    std::size_t at = 0;
    while (at < organizer.size()) {
        std::size_t used = 0;
        const jex::Parsed parsed = parser.Feed(organizer.substr(at), &used);
        Check(used > 0, "the parser takes a byte at a time");
        at += used;
        if (parsed != jex::Parsed::Block) continue;
        CheckBlockInInput(organizer, at, parser, assembler.Expected());
        const jex::Parsed whole = assembler.Add(parser);
        if (whole == jex::Parsed::Oversize) {
            Check(assembler.Size() == 0, "a reply over its buffer leaves nothing");
            return;
        }
        if (whole == jex::Parsed::Reply) {
            Check(parser.LastBlock(), "a reply ends with block 0xFFFF");
            const std::string reply = assembler.TakeReply();
            Check(reply.size() <= capacity, "a reply fits its buffer");
            Check(IsSubsequence(reply, organizer), "a reply is made of the bytes received");
            return;
        }
        Check(!parser.LastBlock(), "only block 0xFFFF ends a reply");
        parser = jex::DockingParser::ForBlock(assembler.Expected());
    }
}

// Byte 0 chooses the kind (length-ended, flag-ended, up to the end-of-file byte) and the
// buffer, byte 1 the stop count of the last kind; the rest is the organizer's reply. The
// reply is exactly what the frames hold, and what follows it stays unread.
void JexInfrared(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const int kind = data[0] % 3;
    const std::size_t capacity = kCapacities[(data[0] / 3) % kCapacities.size()];
    const std::size_t stopCount = data[1];
    const std::string_view organizer = Rest(data, size, 2);
    const jex::InfraredReplyKind kinds[] = {jex::InfraredReplyKind::LengthEnded, jex::InfraredReplyKind::FlagEnded,
                                            jex::InfraredReplyKind::EofEnded};
    jex::InfraredReplyParser parser(kinds[kind], capacity, stopCount);
    std::size_t used = 0;
    const bool ok = parser.Feed(organizer, &used) == jex::Parsed::Reply;
    if (kind == 2) {
        // The reply ends after the end-of-file byte or at the stop count (0: none), whichever
        // comes first; it must arrive and fit the buffer.
        const std::size_t eof = organizer.find(kEndOfFile);
        std::size_t end = eof == std::string_view::npos ? std::string_view::npos : eof + 1;
        if (stopCount != 0) end = std::min(end, stopCount);
        Check(ok == (end <= organizer.size() && end <= capacity),
              "an end-of-file reply is taken exactly when its end arrives within the buffer");
        if (ok) {
            Check(parser.Reply() == organizer.substr(0, end),
                  "the reply runs to the end-of-file byte or the stop count");
            Check(used == end, "the bytes after the reply stay unread");
        }
        return;
    }
    const Framed expected = ReadFrames(organizer, capacity, kind == 1);
    Check(ok == expected.ok, "a framed reply is taken exactly when its frames end within the buffer");
    if (ok) {
        Check(parser.Reply() == expected.reply, "the reply is the frames' data");
        Check(used == expected.used, "the bytes after the reply stay unread");
    }
}

}  // namespace fuzz
