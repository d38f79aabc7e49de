// The docking-station framing of the JEX organizer: blocks, control frames, retries.
#include "jex_docking.hpp"

#include <algorithm>

namespace sim::jex {

namespace {
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kSyn = 0x16;
constexpr uint8_t kAck = 0x06;
// SendMessage cuts messages into slices of at most this many data bytes, and ReadUnit drops any
// block that announces more. For example, a 5000-byte message goes out as block 1 (2048 bytes),
// block 2 (2048) and block 0xFFFF (904).
constexpr size_t kBlockSize = 2048;
// The final block of every message carries this number instead of its sequence number, so a
// message that fits in one block is sent only as block 0xFFFF.
constexpr uint16_t kLastBlock = 0xFFFF;
// Each block gets this many tries, each with its own ENQ/SYN handshake, before SendMessage
// abandons the whole message.
constexpr int kAttempts = 2;

// The 15 header bytes plus the data plus a two-byte checksum give 17 + size bytes, the same
// arithmetic that ReadUnit uses. The checksum is the low 16 bits of the plain byte sum; for
// example, 2048 bytes of 0xFF sum to 0x7F800, which is stored as 0xF800.
Bytes MakeBlock(uint16_t number, const uint8_t* data, size_t size) {
    Bytes block = {0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x81, 0x10};
    PutLe16(block, number);
    block.insert(block.end(), {0x01, 0x40, 0xFE});
    PutLe16(block, static_cast<uint16_t>(size));
    block.insert(block.end(), data, data + size);
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    PutLe16(block, static_cast<uint16_t>(sum & 0xFFFF));
    return block;
}

}  // namespace

// Only references are kept, so the line, the host and the options must outlive the channel.
DockingChannel::DockingChannel(PtyLine& line, ChannelHost& host, const Options& options)
    : line_(line), host_(host), options_(options) {}

// Reads a byte that belongs inside a frame that has already started. It waits only byteTimeoutMs
// from now, so a stall in mid-frame ends quickly whatever the caller's deadline is.
std::optional<uint8_t> DockingChannel::Inner() {
    return line_.ReadByte(After(options_.byteTimeoutMs));
}

void DockingChannel::SendControl(uint8_t code) {
    line_.Send({0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x82, code});
}

// The caller sees only Timeout, Control, or a Block whose problem and checksumOk fields describe
// its quality. Malformed frames are reported here and scanning goes on. Bytes outside frames build
// up in junk_ and are reported as one violation, either when a frame opens or when the deadline
// passes.
DockingChannel::Unit DockingChannel::ReadUnit(TimePoint deadline) {
    // The report gives the full count but shows at most the first 32 bytes in hex.
    auto flushJunk = [this] {
        if (junk_.empty()) return;
        host_.ChannelViolation("unexpected-bytes", std::to_string(junk_.size()) + " bytes outside any frame: " +
                                                       ToHex(junk_.data(), std::min<size_t>(junk_.size(), 32)));
        junk_.clear();
    };
    for (;;) {
        // Only the wait for the first byte of a unit uses the caller's deadline; every byte after
        // it uses Inner's shorter timeout.
        auto byte = line_.ReadByte(deadline);
        if (!byte) {
            flushJunk();
            return {};
        }
        if (*byte != 0x00) {
            junk_.push_back(*byte);
            continue;
        }
        // Any run of one or more zeros can open a frame; a count other than five is reported but
        // the frame is still parsed.
        int zeros = 1;
        std::optional<uint8_t> next = Inner();
        while (next && *next == 0x00) {
            ++zeros;
            next = Inner();
        }
        // The byte that broke the pattern has already been consumed, so it joins the zeros in
        // junk_ and is never reconsidered as the start of a frame.
        if (!next || *next != 0x96) {
            junk_.insert(junk_.end(), static_cast<size_t>(zeros), 0x00);
            if (next) junk_.push_back(*next);
            continue;
        }
        std::optional<uint8_t> type = Inner();
        // Only 0x82 (control) and 0x81 (block) open a frame; any other byte turns the whole prefix
        // into junk.
        if (!type || (*type != 0x82 && *type != 0x81)) {
            junk_.insert(junk_.end(), static_cast<size_t>(zeros), 0x00);
            junk_.push_back(0x96);
            if (type) junk_.push_back(*type);
            continue;
        }
        // Junk is flushed before any frame violation so that the journal order matches the order
        // on the wire.
        flushJunk();
        if (zeros != 5) host_.ChannelViolation("bad-frame", std::to_string(zeros) + " zero bytes open a frame, not 5");
        Unit unit;
        if (*type == 0x82) {
            auto code = Inner();
            // A control frame without its code is dropped here, and the caller never sees it.
            if (!code) {
                host_.ChannelViolation("incomplete-frame", "control frame without its code");
                continue;
            }
            unit.kind = Unit::Control;
            unit.code = *code;
            return unit;
        }
        // A data block: 0x10, number, 0x01 0x40 0xFE, length, data, checksum.
        Bytes head;
        for (int i = 0; i < 8; ++i) {
            auto b = Inner();
            if (!b) break;
            head.push_back(*b);
        }
        // The count adds the 7 bytes before the header (five zeros, 0x96 and the type); for
        // example, a stall after 3 header bytes reports 10.
        if (head.size() < 8) {
            host_.ChannelViolation("incomplete-block",
                                   "block header stopped after " + std::to_string(head.size() + 7) + " bytes");
            continue;
        }
        unit.kind = Unit::Block;
        unit.number = Le16(head.data() + 1);
        // Wrong fixed bytes do not drop the block. They go into problem, and ReceiveMessage
        // reports them while still handling the block.
        if (head[0] != 0x10 || head[3] != 0x01 || head[4] != 0x40 || head[5] != 0xFE)
            unit.problem = "fixed header bytes " + ToHex(head.data(), 6) + " instead of 10....0140FE";
        size_t length = Le16(head.data() + 6);
        // The data of an oversized block is never read, so its remaining bytes are scanned as junk
        // or as the start of the next frame.
        if (length > kBlockSize) {
            host_.ChannelViolation("bad-block", "block announces " + std::to_string(length) + " data bytes");
            continue;
        }
        Bytes rest;
        if (!([&] {
                for (size_t i = 0; i < length + 2; ++i) {
                    auto b = Inner();
                    if (!b) return false;
                    rest.push_back(*b);
                }
                return true;
            })()) {
            // 15 is the header length and 17 + length the full block. For example, with length 100
            // and a stall after 40 of the remaining bytes, this reports "55 of 117 bytes".
            host_.ChannelViolation("incomplete-block", "block stopped after " + std::to_string(15 + rest.size()) +
                                                           " of " + std::to_string(17 + length) + " bytes");
            continue;
        }
        unit.data.assign(rest.begin(), rest.begin() + static_cast<long>(length));
        uint32_t sum = 0;
        for (uint8_t b : unit.data) sum += b;
        unit.checksumOk = static_cast<uint16_t>(sum & 0xFFFF) == Le16(rest.data() + length);
        return unit;
    }
}

// Each block is sent only after the PC answers an ENQ with SYN, and it counts only if an ACK
// follows. The method returns false when a handshake window runs out or a block fails both
// attempts. Because of the do-while, an empty message still sends one empty block numbered 0xFFFF.
bool DockingChannel::SendMessage(const Bytes& message, bool untilTaken) {
    size_t pos = 0;
    uint16_t number = 1;
    do {
        size_t size = std::min(kBlockSize, message.size() - pos);
        bool last = pos + size == message.size();
        uint16_t blockNumber = last ? kLastBlock : number;
        bool acknowledged = false;
        for (int attempt = 0; attempt < kAttempts && !acknowledged; ++attempt) {
            // Call with ENQ until the PC answers SYN.
            TimePoint giveUp = untilTaken ? kNoDeadline : After(kOrganizerTimings.replyCallMs);
            bool synced = false;
            while (!synced) {
                if (Clock::now() >= giveUp) {
                    host_.ChannelEvent("reply-not-taken");
                    return false;
                }
                // A new ENQ is written only after the earlier output has drained, so calls do not
                // pile up while the PC is silent.
                if (!line_.OutputPending()) SendControl(kEnq);
                Unit unit = ReadUnit(After(options_.announceMs));
                if (unit.kind == Unit::Control && unit.code == kSyn)
                    synced = true;
                else if (unit.kind == Unit::Control)
                    host_.ChannelViolation("unexpected-frame",
                                           "control code " + Hex8(unit.code) + " while the organizer calls with ENQ");
                else if (unit.kind == Unit::Block)
                    host_.ChannelViolation("unexpected-frame", "data block while the organizer calls with ENQ");
            }
            // Every transmitted block, retries included, raises the counter across all messages,
            // so host faults can target the Nth block sent.
            unsigned count = ++blocksSent_;
            Bytes block = MakeBlock(blockNumber, message.data() + pos, size);
            // The host may corrupt the block; size - 2 tells it where the checksum starts.
            host_.DamageUnit(block, count, block.size() - 2);
            line_.Send(block);
            host_.AfterUnit(count);
            // Without an ACK within byteTimeoutMs, the next attempt repeats the handshake and
            // resends the same number and data.
            Unit answer = ReadUnit(After(options_.byteTimeoutMs));
            if (answer.kind == Unit::Control && answer.code == kAck) {
                acknowledged = true;
            } else {
                if (answer.kind != Unit::Timeout)
                    host_.ChannelViolation("unexpected-frame", "no ACK after a data block");
                host_.ChannelEvent("block-not-acknowledged");
            }
        }
        if (!acknowledged) return false;
        pos += size;
        ++number;
        if (last) return true;
    } while (true);
}

// Here the roles of SendMessage are reversed: wait for ENQ, answer SYN, take a block, then ACK.
// Data from accepted blocks is appended until block 0xFFFF arrives. A timeout returns nullopt.
std::optional<Bytes> DockingChannel::ReceiveMessage(TimePoint firstDeadline) {
    Bytes message;
    uint16_t expected = 1;
    for (;;) {
        // firstDeadline applies only until a block is accepted; after that each ENQ must arrive
        // within replyCallMs.
        TimePoint deadline = message.empty() && expected == 1 ? firstDeadline : After(kOrganizerTimings.replyCallMs);
        Unit unit = ReadUnit(deadline);
        if (unit.kind == Unit::Timeout) {
            // A timeout before anything was accepted is a silent end; a timeout after that is
            // reported as a cut message.
            if (!message.empty() || expected != 1)
                host_.ChannelViolation("incomplete-message",
                                       "message stopped after " + std::to_string(message.size()) + " bytes");
            return std::nullopt;
        }
        if (unit.kind == Unit::Block) {
            host_.ChannelViolation("unexpected-frame", "data block without ENQ and SYN");
            continue;
        }
        if (unit.code != kEnq) {
            host_.ChannelViolation("unexpected-frame", "control code " + Hex8(unit.code) + " where ENQ belongs");
            continue;
        }
        SendControl(kSyn);
        Unit block = ReadUnit(After(kOrganizerTimings.blockAfterSynMs));
        // A repeated ENQ gets another SYN, so duplicated calls do not break the exchange.
        while (block.kind == Unit::Control && block.code == kEnq) {
            SendControl(kSyn);  // the PC called again before our SYN reached it
            block = ReadUnit(After(kOrganizerTimings.blockAfterSynMs));
        }
        // Without an ACK the sender retries, and this loop waits for its next ENQ.
        if (block.kind != Unit::Block) {
            host_.ChannelViolation("unexpected-frame",
                                   block.kind == Unit::Timeout ? "no block after SYN" : "control frame after SYN");
            continue;
        }
        // The count includes blocks that are rejected below, so NoAckFor sees the arrival index of
        // each block.
        unsigned count = ++blocksReceived_;
        if (!block.problem.empty()) host_.ChannelViolation("bad-block", block.problem);
        // A rejected block gets no ACK, so the sender's retry can bring the block again.
        if (!block.checksumOk) {
            host_.ChannelViolation("bad-checksum", "block " + Hex16(block.number) + " fails its checksum");
            continue;
        }
        // Block 0xFFFF is accepted at any point and ends the message; any other number that is not
        // the expected one is dropped without an ACK.
        if (block.number != expected && block.number != kLastBlock) {
            host_.ChannelViolation("wrong-block-number",
                                   "block " + Hex16(block.number) + " where " + Hex16(expected) + " belongs");
            continue;
        }
        // When the host withholds the ACK, the data is discarded, so the sender's retry delivers
        // it once more.
        if (host_.NoAckFor(count)) continue;
        message.insert(message.end(), block.data.begin(), block.data.end());
        SendControl(kAck);
        if (block.number == kLastBlock) return message;
        ++expected;
    }
}

// The wait has no deadline, so this returns only once the PC has taken the start block or both
// attempts have failed; the result is ignored.
void DockingChannel::SendStart(const Bytes& block) {
    SendMessage(block, true);
}

std::optional<Bytes> DockingChannel::ReceiveCommand(TimePoint deadline) {
    return ReceiveMessage(deadline);
}

// The payload kind is not needed, because block framing carries the lengths itself.
std::optional<Bytes> DockingChannel::ReceivePayload(PayloadKind) {
    return ReceiveMessage(After(kOrganizerTimings.replyCallMs));
}

// The style is ignored because the block framing ends every reply.
bool DockingChannel::SendReply(const Bytes& reply, ReplyStyle) {
    return SendMessage(reply, false);
}

}  // namespace sim::jex
