// The JEX link's bytes: frames and blocks built, and the organizer's frames, blocks and
// infrared replies parsed one byte at a time.
#include "jex/jex_codec.hpp"

namespace jex {
namespace {

// Marks a frame start after a run of zero bytes. DockingParser and CallParser both look for it.
constexpr uint8_t kFrameMark = 0x96;
constexpr uint8_t kBlockType = 0x81;
constexpr uint8_t kControlType = 0x82;
// DockingParser counts these head bytes before the length field, and takes the block number from
// the second and third of them, low byte first.
constexpr size_t kBlockHeadSize = 6;  // 0x10, number (2), 0x01 0x40 0xFE
// In a length-ended infrared reply, a frame whose length byte equals this value means more frames
// follow. Any other length ends the reply with that frame.
constexpr uint8_t kMoreFrames = 0x7E;
// In a flag-ended infrared reply, a flags byte with this bit set ends the reply after its frame's
// data.
constexpr uint8_t kLastFrameFlag = 0x80;
// Ends an EOF-ended infrared reply. The byte itself is kept in the reply.
constexpr uint8_t kEndOfFile = 0x1A;
// The call frame is one zero, the frame mark, the control type and kEnq. CallParser matches it
// byte by byte and also accepts extra zeros after the first.
constexpr char kCall[] = {0x00, static_cast<char>(kFrameMark), static_cast<char>(kControlType), kEnq};

// Low byte first, so 0x1234 goes out as 0x34 0x12. Docking blocks use this for their number,
// length and checksum.
void PutLe16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// High byte first, and only the low 16 bits are written: 0x12345 goes out as 0x23 0x45. The
// program-file messages use this order.
void PutBe16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// Pushes bytes until the parser answers anything but NeedMore, and stops at the byte that settled
// it. *used reports how many bytes were consumed, so the caller keeps the rest. If the starting
// result is already settled, nothing is consumed and *used is 0.
template <typename Parser>
Parsed FeedBytes(Parser& parser, std::string_view bytes, size_t* used, Parsed result = Parsed::NeedMore) {
    size_t taken = 0;
    while (taken < bytes.size() && result == Parsed::NeedMore)
        result = parser.Push(static_cast<uint8_t>(bytes[taken++]));
    if (used != nullptr) *used = taken;
    return result;
}

}  // namespace

// Eight bytes: five zeros, the frame mark, the control type, then the code.
std::string ControlFrame(uint8_t code) {
    return std::string("\x00\x00\x00\x00\x00\x96\x82", 7) + static_cast<char>(code);
}

// The sum of the unsigned byte values modulo 65536. For example, bytes 0xFF 0x02 give 0x0101.
uint16_t Checksum16(std::string_view data) {
    uint32_t sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// The block layout is: five zeros, mark, block type, the six head bytes (0x10, the number, 0x01
// 0x40 0xFE), the length, the data, then the checksum of the data alone. DockingSend passes pieces
// of at most kBlockSize.
std::string DataBlock(uint16_t number, std::string_view data) {
    std::string block("\x00\x00\x00\x00\x00\x96\x81\x10", 8);
    PutLe16(block, number);
    block.append("\x01\x40\xFE", 3);
    PutLe16(block, static_cast<uint16_t>(data.size()));
    block.append(data);
    PutLe16(block, Checksum16(data));
    return block;
}

std::string ProgramFileMessage(const std::string& name, const std::string& secondLine, std::string_view bytes) {
    // The first byte counts the header bytes that follow it, and the header includes that byte.
    // With bytes[0] = 3 the header is four bytes and the body starts at index 4. bytes must not be
    // empty.
    const size_t headerLength = static_cast<uint8_t>(bytes[0]) + size_t{1};
    const std::string_view body = bytes.substr(headerLength);
    // The message is two CRLF-ended lines, the body's size and checksum (high byte first), then
    // the header itself. The body is not appended here.
    std::string message = name + "\r\n" + secondLine + "\r\n";
    PutBe16(message, static_cast<uint32_t>(body.size()));
    PutBe16(message, Checksum16(body));
    message.append(bytes.substr(0, headerLength));
    return message;
}

// Prefixes the piece with its size, high byte first. A 300-byte piece starts with 0x01 0x2C.
std::string ProgramFileChunk(std::string_view piece) {
    std::string chunk;
    PutBe16(chunk, static_cast<uint32_t>(piece.size()));
    chunk.append(piece);
    return chunk;
}

// ---------------------------------------------------------------------------------------------
// Docking station

Parsed DockingParser::Restart(Parsed result) {
    // Back to searching for a frame opening. The result passes through so that every finished or
    // failed frame returns via here.
    step_ = Step::Start;
    count_ = 0;
    return result;
}

// Each parser looks only for blocks or only for control frames. A fault restarts the search, so
// the next byte may begin a new frame.
Parsed DockingParser::Push(uint8_t byte) {
    switch (step_) {
        case Step::Start:
            // Bytes other than zero are skipped while searching.
            if (byte == 0x00) step_ = Step::Zeros;
            return Parsed::NeedMore;
        case Step::Zeros:
            // A frame opening that goes on with anything but the mark is none: look for the next.
            if (byte != 0x00) step_ = byte == kFrameMark ? Step::Type : Step::Start;
            return Parsed::NeedMore;
        case Step::Type:
            // A frame of the other kind, or an unknown type, goes back to Start rather than Zeros.
            // The next frame therefore needs its own zero opening.
            if (block_ && byte == kBlockType) {
                step_ = Step::Head;
                number_ = 0;
                data_.clear();
            } else if (!block_ && byte == kControlType) {
                step_ = Step::Code;
            } else {
                step_ = Step::Start;
            }
            return Parsed::NeedMore;
        case Step::Code:
            code_ = byte;
            return Restart(Parsed::Control);
        case Step::Head:
            // Head byte 0 is 0x10, bytes 1 and 2 are the number (low byte first), and the
            // remaining three are skipped unchecked. The bytes 0x05 0x00 give number 5.
            if (count_ == 1) number_ = byte;
            if (count_ == 2) number_ = static_cast<uint16_t>(number_ | byte << 8);
            if (++count_ == kBlockHeadSize) {
                step_ = Step::Length;
                count_ = 0;
                length_ = 0;
            }
            return Parsed::NeedMore;
        case Step::Length:
            // Low byte first: 0x00 0x01 gives 256.
            length_ |= static_cast<size_t>(byte) << (8 * count_);
            if (++count_ < 2) return Parsed::NeedMore;
            // The length is checked before reserve, so a damaged length cannot grow data_ past
            // kBlockSize.
            if (length_ > kBlockSize) return Restart(Parsed::Oversize);
            data_.reserve(length_);
            count_ = 0;
            sum_ = 0;
            // A zero-length block goes straight to the checksum, which must then be 0.
            step_ = length_ == 0 ? Step::Sum : Step::Data;
            return Parsed::NeedMore;
        case Step::Data:
            data_.push_back(static_cast<char>(byte));
            if (data_.size() == length_) step_ = Step::Sum;
            return Parsed::NeedMore;
        case Step::Sum:
            sum_ = static_cast<uint16_t>(sum_ | byte << (8 * count_));
            if (++count_ < 2) return Parsed::NeedMore;
            // The checksum is judged before the number. A block numbered kLastBlock is accepted
            // whatever expected_ is, so the final block of any message matches.
            if (Checksum16(data_) != sum_) return Restart(Parsed::ChecksumFault);
            if (number_ != expected_ && number_ != kLastBlock) return Restart(Parsed::SequenceFault);
            return Restart(Parsed::Block);
    }
    // Reached only for a step value outside the enumeration.
    return Parsed::NeedMore;
}

Parsed DockingParser::Feed(std::string_view bytes, size_t* used) {
    // Bytes after the one that completed a frame are left for the caller, as counted in *used.
    return FeedBytes(*this, bytes, used);
}

Parsed DockingReplyAssembler::Add(const DockingParser& block) {
    // Capacity is checked before appending, and an overflowing reply is discarded whole. With
    // capacity 128, a 100-byte reply plus a 40-byte block gives Oversize.
    if (reply_.size() + block.BlockData().size() > capacity_) {
        reply_.clear();
        return Parsed::Oversize;
    }
    reply_ += block.BlockData();
    // The last block ends the reply without advancing expected_. Any other block makes the next
    // one's number one higher.
    if (block.LastBlock()) return Parsed::Reply;
    ++expected_;
    return Parsed::NeedMore;
}

// ---------------------------------------------------------------------------------------------
// Infrared

InfraredReplyParser::InfraredReplyParser(InfraredReplyKind kind, size_t capacity, size_t stopCount)
    : kind_(kind), capacity_(capacity), stopCount_(stopCount) {
    // With no room for even one byte, the parser starts settled as Oversize, so Feed consumes
    // nothing.
    if (kind_ == InfraredReplyKind::EofEnded && capacity_ == 0) state_ = Parsed::Oversize;
}

// Runs after the flags byte and after each data byte. While the frame has bytes left, only
// capacity is checked. At the frame's end, the next byte is read as a new length. A zero length
// ends the frame right after its flags.
void InfraredReplyParser::AfterFrameByte() {
    if (frameLeft_ > 0) {
        // Reaching capacity with frame bytes still to come fails the reply at once.
        if (reply_.size() >= capacity_) state_ = Parsed::Oversize;
        return;
    }
    headerBytes_ = 0;
    if (kind_ == InfraredReplyKind::FlagEnded) {
        if (flags_ & kLastFrameFlag) state_ = Parsed::Reply;
    } else if (length_ != kMoreFrames) {
        // A length-ended reply must leave room in the buffer.
        state_ = reply_.size() < capacity_ ? Parsed::Reply : Parsed::Oversize;
    }
}

// Once settled, the parser returns its state and ignores the byte.
Parsed InfraredReplyParser::Push(uint8_t byte) {
    if (state_ != Parsed::NeedMore) return state_;
    if (kind_ == InfraredReplyKind::EofEnded) {
        reply_.push_back(static_cast<char>(byte));
        // A reply can end at the EOF byte or at stopCount bytes. With stopCount 2 and capacity
        // 128, "OK" completes on its second byte.
        if (byte == kEndOfFile || reply_.size() == stopCount_)
            state_ = Parsed::Reply;
        else if (reply_.size() >= capacity_)
            state_ = Parsed::Oversize;
        return state_;
    }
    // Each frame is a length byte, a flags byte, then length data bytes. For example, length 126
    // (kMoreFrames) then length 1 gives a 127-byte reply, which fits capacity 128.
    if (headerBytes_ == 0) {
        length_ = byte;
        headerBytes_ = 1;
        return state_;
    }
    if (headerBytes_ == 1) {
        flags_ = byte;
        headerBytes_ = 2;
        frameLeft_ = length_;
    } else {
        reply_.push_back(static_cast<char>(byte));
        --frameLeft_;
    }
    AfterFrameByte();
    return state_;
}

Parsed InfraredReplyParser::Feed(std::string_view bytes, size_t* used) {
    // Passing state_ means a settled parser consumes nothing.
    return FeedBytes(*this, bytes, used, state_);
}

// ---------------------------------------------------------------------------------------------
// Identification

Parsed CallParser::Push(uint8_t byte) {
    // matched_ counts the bytes of kCall matched so far. For example, 00 00 00 96 82 followed by
    // kEnq gives Call on its sixth byte.
    if (matched_ == 0) {
        if (byte == 0x00) matched_ = 1;
        return Parsed::NeedMore;
    }
    if (matched_ == 1 && byte == 0x00) return Parsed::NeedMore;  // more zeros of the opening
    // A wrong byte returns Mismatch, and matched_ is left as it is.
    if (byte != static_cast<uint8_t>(kCall[matched_])) return Parsed::Mismatch;
    return ++matched_ == sizeof kCall ? Parsed::Call : Parsed::NeedMore;
}

// A view of the four bytes of kCall.
std::string_view CallParser::Frame() {
    return {kCall, sizeof kCall};
}

}  // namespace jex
