#pragma once
// The JEX link's bytes without a port or a clock: docking-station control frames and data
// blocks, the infrared replies, the identification call and the program-file message, built
// into bytes and parsed from them one byte at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace jex {

inline constexpr size_t kBlockSize = 2048;

// Control codes of the docking station's handshake.
inline constexpr uint8_t kEnq = 0x05;
inline constexpr uint8_t kSyn = 0x16;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint16_t kLastBlock = 0xFFFF;

// Bytes of a docking-station control frame and of a data block.
std::string ControlFrame(uint8_t code);
std::string DataBlock(uint16_t number, std::string_view data);
uint16_t Checksum16(std::string_view data);
// The file message of one program file: name, second line, body length and checksum (both
// big-endian), then the header (the first byte, the header length h, and h more). The bytes
// hold at least h + 1 bytes.
std::string ProgramFileMessage(const std::string& name, const std::string& secondLine, std::string_view bytes);
// One chunk of a program file's body (at most 2048 bytes): its length, big-endian, then the bytes.
std::string ProgramFileChunk(std::string_view piece);

// What a parser has after a byte.
enum class Parsed {
    NeedMore,       // the frame or reply goes on
    Control,        // a control frame ended: its code is there
    Block,          // a data block passed its checksum and order
    ChecksumFault,  // a block whose checksum does not match its data
    SequenceFault,  // a block with neither the expected number nor 0xFFFF
    Oversize,       // a block longer than 2048 bytes, or a reply that does not fit its buffer
    Reply,          // an infrared reply ended
    Call,           // the organizer's call (the ENQ frame) during identification
    Mismatch,       // identification: bytes that are no call
};

// The docking station's frames from the organizer. Bytes before a frame (anything up to a zero
// byte, and a frame opening that turns out to be none) are skipped; the header bytes of a
// block after its type are not checked. Pushing a byte after a final result starts anew.
class DockingParser {
public:
    // Waits for a control frame.
    static DockingParser ForControl() { return DockingParser(false, 0); }
    // Waits for a data block; number is the one expected (0xFFFF is always taken).
    static DockingParser ForBlock(uint16_t expected) { return DockingParser(true, expected); }

    Parsed Push(uint8_t byte);
    // Feeds bytes up to the first final result; *used tells how many it took.
    Parsed Feed(std::string_view bytes, size_t* used = nullptr);

    uint8_t ControlCode() const { return code_; }
    uint16_t BlockNumber() const { return number_; }
    bool LastBlock() const { return number_ == kLastBlock; }
    const std::string& BlockData() const { return data_; }

private:
    enum class Step { Start, Zeros, Type, Code, Head, Length, Data, Sum };
    DockingParser(bool block, uint16_t expected) : block_(block), expected_(expected) {}
    Parsed Restart(Parsed result);

    bool block_;
    uint16_t expected_;
    Step step_ = Step::Start;
    size_t count_ = 0;
    uint8_t code_ = 0;
    uint16_t number_ = 0;
    size_t length_ = 0;
    uint16_t sum_ = 0;
    std::string data_;
};

// A docking-station reply made of its blocks: numbered from 1, ended by block 0xFFFF, at most
// `capacity` bytes in all.
class DockingReplyAssembler {
public:
    explicit DockingReplyAssembler(size_t capacity) : capacity_(capacity) {}
    // The number the next block must carry (0xFFFF is always taken).
    uint16_t Expected() const { return expected_; }
    // Adds the block a parser took: NeedMore, Reply after the last block, or Oversize.
    Parsed Add(const DockingParser& block);
    size_t Size() const { return reply_.size(); }
    std::string TakeReply() { return std::move(reply_); }

private:
    size_t capacity_;
    uint16_t expected_ = 1;
    std::string reply_;
};

// How an infrared reply ends.
enum class InfraredReplyKind {
    LengthEnded,  // frames of length, flags, data; a frame whose length is not 0x7E is the last
    FlagEnded,    // frames of length, flags, data; the frame whose flags have 0x80 is the last
    EofEnded,     // raw bytes up to 0x1A, or up to the stop count
};

// One infrared reply of at most `capacity` bytes. State() tells before every byte whether the
// reply can go on: Oversize as soon as the next byte could not fit, so that byte stays unread.
class InfraredReplyParser {
public:
    InfraredReplyParser(InfraredReplyKind kind, size_t capacity, size_t stopCount = 0);

    Parsed State() const { return state_; }
    Parsed Push(uint8_t byte);
    Parsed Feed(std::string_view bytes, size_t* used = nullptr);
    const std::string& Reply() const { return reply_; }

private:
    void AfterFrameByte();

    InfraredReplyKind kind_;
    size_t capacity_;
    size_t stopCount_;
    Parsed state_ = Parsed::NeedMore;
    int headerBytes_ = 0;
    uint8_t length_ = 0;
    uint8_t flags_ = 0;
    size_t frameLeft_ = 0;
    std::string reply_;
};

// The organizer's call during identification over the docking station: zero bytes (after
// any others), then 0x96, 0x82, 0x05. Anything else after the first zero is a mismatch.
class CallParser {
public:
    Parsed Push(uint8_t byte);
    // The call's bytes as a frame, for the start block to find again.
    static std::string_view Frame();

private:
    size_t matched_ = 0;
};

}  // namespace jex
