// The JEX codec on bytes alone: docking-station blocks and control frames, the infrared
// reply kinds and the identification call, each row with what the parser must make of it.
#include <gtest/gtest.h>

#include "jex/jex_codec.hpp"

namespace {

using namespace jex;
using namespace std::string_literals;

// Flips the lowest bit of the block's last byte, which is the high byte of its little-endian
// checksum. For "abc" the sum 0x126 goes out as 26 01, so the block ends in 26 00 instead: the
// data stays whole and only the sum disagrees.
std::string BadChecksum(std::string block) {
    block.back() ^= 0x01;
    return block;
}

// A block head that announces `length` data bytes.
std::string HeadAnnouncing(uint16_t length) {
    // Keeps the 13 head bytes of an empty block 1 and appends the length low byte first, so 2049
    // becomes 01 08. No data follows the length, so whatever the caller appends is read as data.
    return DataBlock(1, "").substr(0, 13) +
           std::string{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
}

// One parser case: which parser to build, the bytes given to a single Feed call, and the result,
// consumed count and data the parser must report for them.
struct DockingRow {
    const char* name;
    bool block;         // a block parser (else a control-frame parser)
    uint16_t expected;  // the block number expected
    std::string bytes;  // the organizer's bytes
    // The Parsed value that the single Feed call must return.
    Parsed result;
    size_t used;       // bytes taken up to the result
    std::string data;  // the block's data or, for a control frame, its code
    // Shown through SCOPED_TRACE when the row fails.
    const char* why;
};

// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const DockingRow& row, std::ostream* out) {
    *out << row.name;
}

// Built once and shared by several rows; its size is 20, which is 17 bytes of framing (13 head, 2
// length, 2 checksum) plus three data bytes.
const std::string kAbcBlock = DataBlock(1, "abc");

// Used counts traced from the layout: a block costs 17 bytes plus its data, and a control frame 8
// (five zeros, the mark, 0x82, the code). Oversize stops at 15, after the head and the length.
// Incomplete has taken all 18 of the 20 bytes. WrongTypeConsumed takes all six: the zero after the
// mark is eaten as the type byte, and the remaining 96 82 06 have no opening zero, so no frame is
// found.
const DockingRow kDockingRows[] = {
    {"GoodBlock", true, 1, kAbcBlock, Parsed::Block, kAbcBlock.size(), "abc", "a whole block in order"},
    {"EmptyBlock", true, 1, DataBlock(1, ""), Parsed::Block, 17, "", "no data bytes: the checksum follows the length"},
    {"FullBlock", true, 3, DataBlock(3, std::string(kBlockSize, '\xA5')), Parsed::Block, 17 + kBlockSize,
     std::string(kBlockSize, '\xA5'), "2048 data bytes are the most a block holds"},
    {"LastBlockAtAnyPoint", true, 7, DataBlock(kLastBlock, "end"), Parsed::Block, 20, "end",
     "block 0xFFFF is taken whatever number is expected"},
    {"BadChecksum", true, 1, BadChecksum(kAbcBlock), Parsed::ChecksumFault, kAbcBlock.size(), "abc",
     "the sum of the data does not match"},
    {"WrongNumber", true, 1, DataBlock(2, "two"), Parsed::SequenceFault, 20, "two", "block 2 where 1 belongs"},
    {"Oversize", true, 1, HeadAnnouncing(2049) + "rest", Parsed::Oversize, 15, "",
     "more than 2048 bytes announced: refused at the length, before the data"},
    {"GarbageBeforeBlock", true, 1, "\xFF\x13\x00\x42\x96"s + kAbcBlock, Parsed::Block, 5 + kAbcBlock.size(), "abc",
     "bytes before a frame and an opening without the mark are skipped"},
    {"ControlFrameSkipped", true, 1, ControlFrame(kEnq) + kAbcBlock, Parsed::Block, 8 + kAbcBlock.size(), "abc",
     "a block parser passes over control frames"},
    {"Incomplete", true, 1, kAbcBlock.substr(0, 18), Parsed::NeedMore, 18, "", "the checksum is still missing"},
    {"Enq", false, 0, ControlFrame(kEnq), Parsed::Control, 8, "\x05", "ENQ"},
    {"Ack", false, 0, ControlFrame(kAck), Parsed::Control, 8, "\x06", "ACK"},
    {"ShortOpening", false, 0, "\x00\x96\x82\x16"s, Parsed::Control, 4, "\x16", "one zero byte opens a frame"},
    {"BlockSkipped", false, 0, DataBlock(1, "x") + ControlFrame(kSyn), Parsed::Control, 18 + 8, "\x16",
     "a control parser passes over a block to the next frame"},
    {"WrongTypeConsumed", false, 0, "\x00\x96\x00\x96\x82\x06"s, Parsed::NeedMore, 6, "",
     "the byte after the mark is taken even when it is a zero: the next frame needs its own opening"},
    {"ControlIncomplete", false, 0, ControlFrame(kAck).substr(0, 7), Parsed::NeedMore, 7, "", "the code is missing"},
};

// Value-parameterized fixture with no state of its own; each row builds its own parser.
class DockingCodec : public ::testing::TestWithParam<DockingRow> {};

TEST_P(DockingCodec, ParsesTheOrganizersBytes) {
    const DockingRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // ForBlock takes the number the next block must carry. ForControl takes none, so the control
    // rows leave expected at 0.
    DockingParser parser = row.block ? DockingParser::ForBlock(row.expected) : DockingParser::ForControl();
    size_t used = 0;
    // The whole row goes in one Feed. Used reports the bytes consumed up to the result, for faults
    // and NeedMore as well.
    EXPECT_EQ(parser.Feed(row.bytes, &used), row.result);
    EXPECT_EQ(used, row.used);
    // ControlCode is a single byte, widened to a one-character string to compare with the row's
    // data.
    if (row.result == Parsed::Control) {
        EXPECT_EQ(std::string(1, static_cast<char>(parser.ControlCode())), row.data);
    }
    // Fault results still expose the data that was read, so a refused block's bytes are checked
    // too. NeedMore and Oversize rows carry no data to compare.
    if (row.result == Parsed::Block || row.result == Parsed::ChecksumFault || row.result == Parsed::SequenceFault) {
        EXPECT_EQ(parser.BlockData(), row.data);
    }
}

// Each instance is named after its row, so row names must stay unique and use only characters
// gtest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Rows, DockingCodec, ::testing::ValuesIn(kDockingRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Cuts the block at every position, from 0 (an empty first read) up to its full size (nothing left
// for a second read), to check that the parser carries its state across two reads.
TEST(DockingCodec, BlockSplitAcrossReadsIsTheSameBlock) {
    const std::string block = DataBlock(kLastBlock, "split over reads");
    for (size_t cut = 0; cut <= block.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Block 1 is expected, but the block is numbered kLastBlock, which is taken at any point.
        DockingParser parser = DockingParser::ForBlock(1);
        size_t used = 0;
        // Only the uncut block completes in the first read; every shorter cut, the empty one
        // included, asks for more.
        ASSERT_EQ(parser.Feed(block.substr(0, cut), &used), cut == block.size() ? Parsed::Block : Parsed::NeedMore);
        if (cut < block.size()) {
            // This Feed gets no used pointer; the rest of the block must complete it in one call.
            ASSERT_EQ(parser.Feed(block.substr(cut)), Parsed::Block);
        }
        EXPECT_EQ(parser.BlockData(), "split over reads");
        EXPECT_TRUE(parser.LastBlock());
    }
}

// The same parser instance is fed again after the checksum fault, with no reset call in between.
TEST(DockingCodec, ParserStartsAnewAfterAFault) {
    DockingParser parser = DockingParser::ForBlock(1);
    ASSERT_EQ(parser.Feed(BadChecksum(kAbcBlock)), Parsed::ChecksumFault);
    ASSERT_EQ(parser.Feed(kAbcBlock), Parsed::Block) << "the block sent again is taken";
    // BlockNumber is the number read from the accepted block. LastBlock is false here because 1 is
    // not kLastBlock.
    EXPECT_EQ(parser.BlockNumber(), 1);
    EXPECT_FALSE(parser.LastBlock());
}

// Traced: five zeros, the mark 0x96, 0x81 where a control frame has 0x82, more head bytes up to
// offset 13, the length 03 00 low byte first, the data, and the checksum 0x01+0xFF+0x10 = 0x110
// sent as 10 01.
TEST(DockingCodec, BuiltBlocksAndFramesParseBack) {
    EXPECT_EQ(DataBlock(0x0102, "\x01\xFF\x10"),
              std::string("\0\0\0\0\0\x96\x81\x10\x02\x01\x01\x40\xFE\x03\x00\x01\xFF\x10\x10\x01", 20));
    EXPECT_EQ(ControlFrame(kSyn), std::string("\0\0\0\0\0\x96\x82\x16", 8));
    // 300 × 255 = 76500, which wraps to 76500 − 65536 = 10964.
    EXPECT_EQ(Checksum16(std::string(300, '\xFF')), (300 * 255) & 0xFFFF) << "the sum wraps at 16 bits";
}

TEST(ProgramFileCodec, MessageAndChunkLayout) {
    // Header length byte 2: the header is 3 bytes, the body the 4 after it.
    const std::string file("\x02hhBODY", 7);
    // The message holds the name and the title, each ended by CR LF, then 00 04 (the four-byte
    // body, high byte first), two fixed bytes, and the three header bytes. The body itself is not
    // in the message.
    EXPECT_EQ(ProgramFileMessage("PFILE:GAME", "Title", file),
              "PFILE:GAME\r\nTitle\r\n"s + "\x00\x04"s + "\x01\x2E"s + "\x02hh"s);
    // A chunk is its data behind the same two-byte length, high byte first.
    EXPECT_EQ(ProgramFileChunk("BODY"), "\x00\x04"s + "BODY");
}

// One infrared case: the constructor's kind, capacity and stop count, then the bytes fed, the
// expected result, the consumed count and the reply.
struct InfraredRow {
    const char* name;
    InfraredReplyKind kind;
    size_t capacity;
    // Only the EofEnded rows use it: the reply ends after this many bytes, as StopCount shows,
    // where 2 ends "OKNG" after "OK".
    size_t stopCount;
    std::string bytes;
    Parsed result;
    size_t used;
    std::string reply;
    const char* why;
};

void PrintTo(const InfraredRow& row, std::ostream* out) {
    *out << row.name;
}

// One frame's worth of data: 0x7E bytes, the length that keeps a length-ended reply going.
const std::string k7E(0x7E, 'x');

// Each frame is a length byte, a flag byte (0x80 on the last frame of a flag-ended reply) and the
// data. LengthEnded takes 2+126+5 = 133 bytes and leaves "ZZ". FlagEnded takes 5+126+3 = 134 bytes
// for a 128-byte reply. TooLong stops at 6: the head plus the four bytes that fit. Garbage reads
// FF 55 as a head announcing 255 bytes and fails after the 128 that fit, 130 bytes in all.
const InfraredRow kInfraredRows[] = {
    {"LengthEnded", InfraredReplyKind::LengthEnded, 512, 0,
     "\x7E\x00"s + k7E +
         "\x03\x00"
         "abcZZ"s,
     Parsed::Reply, 2 + 0x7E + 5, k7E + "abc", "0x7E frames go on, a shorter one ends; what follows stays"},
    {"LengthEndedEmpty", InfraredReplyKind::LengthEnded, 128, 0, "\x00\x00"s, Parsed::Reply, 2, "",
     "an empty frame ends with no data"},
    {"LengthEndedAtCapacity", InfraredReplyKind::LengthEnded, 4, 0, "\x04\x00OKOK"s, Parsed::Oversize, 6, "",
     "a length-ended reply must leave room in its buffer"},
    {"FlagEnded", InfraredReplyKind::FlagEnded, 512, 0, "\x01\x00O\x7E\x00"s + k7E + "\x01\x80K", Parsed::Reply,
     5 + 0x7E + 3, "O" + k7E + "K", "the flag ends the reply, 0x7E means nothing"},
    {"FlagEndedAtCapacity", InfraredReplyKind::FlagEnded, 4, 0, "\x04\x80OKOK"s, Parsed::Reply, 6, "OKOK",
     "a flag-ended reply may fill its buffer"},
    {"FlagEndedEmptyLast", InfraredReplyKind::FlagEnded, 128, 0, "\x00\x80"s, Parsed::Reply, 2, "",
     "an empty last frame"},
    {"TooLong", InfraredReplyKind::FlagEnded, 4, 0, "\x05\x80OKOKO"s, Parsed::Oversize, 6, "",
     "the byte that would not fit stays unread"},
    {"Garbage", InfraredReplyKind::LengthEnded, 128, 0, "\xFF\x55\xAA\x13"s + std::string(300, 'g'), Parsed::Oversize,
     2 + 128, "", "garbage read as a frame runs over the buffer"},
    {"FrameIncomplete", InfraredReplyKind::FlagEnded, 128, 0, "\x03\x80OK"s, Parsed::NeedMore, 4, "",
     "a frame's data still missing"},
    {"EofByte", InfraredReplyKind::EofEnded, 128, 100,
     "abc\x1A"
     "def"s,
     Parsed::Reply, 4, "abc\x1A", "raw bytes up to and with the end-of-file byte"},
    {"StopCount", InfraredReplyKind::EofEnded, 128, 2, "OKNG"s, Parsed::Reply, 2, "OK", "the stop count ends it"},
    {"EofOverCapacity", InfraredReplyKind::EofEnded, 4, 100, "abcdef"s, Parsed::Oversize, 4, "",
     "capacity reached before the end"},
};

class InfraredCodec : public ::testing::TestWithParam<InfraredRow> {};

TEST_P(InfraredCodec, ParsesTheReply) {
    const InfraredRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // Capacity is the most the reply may hold; stopCount matters only for EofEnded.
    InfraredReplyParser parser(row.kind, row.capacity, row.stopCount);
    size_t used = 0;
    EXPECT_EQ(parser.Feed(row.bytes, &used), row.result);
    EXPECT_EQ(used, row.used);
    // The reply is compared only when the parse succeeds.
    if (row.result == Parsed::Reply) {
        EXPECT_EQ(parser.Reply(), row.reply);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InfraredCodec, ::testing::ValuesIn(kInfraredRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfraredCodec, NoRoomAtAllRefusesBeforeTheFirstByte) {
    // With capacity 0 the parser is in Oversize before any byte arrives. The stop count is left at
    // the constructor's default.
    InfraredReplyParser parser(InfraredReplyKind::EofEnded, 0);
    EXPECT_EQ(parser.State(), Parsed::Oversize);
    // Set to 7 to show that Feed overwrites it with 0.
    size_t used = 7;
    EXPECT_EQ(parser.Feed("OK", &used), Parsed::Oversize);
    EXPECT_EQ(used, 0u);
}

// One call-recognition case: the bytes pushed and the verdict expected.
struct CallRow {
    const char* name;
    std::string bytes;
    Parsed result;
    const char* why;
};

void PrintTo(const CallRow& row, std::ostream* out) {
    *out << row.name;
}

// Only the organizer's ENQ frame counts as a call. The Opening row runs out of bytes before any
// verdict.
const CallRow kCallRows[] = {
    {"EnqFrame", ControlFrame(kEnq), Parsed::Call, "the organizer's ENQ frame"},
    {"AfterNoise", "\x41\x42"s + ControlFrame(kEnq), Parsed::Call, "bytes before the first zero are passed over"},
    {"OtherCode", ControlFrame(kAck), Parsed::Mismatch, "another control code is no call"},
    {"Block", DataBlock(1, "x"), Parsed::Mismatch, "a block is no call"},
    {"ZeroAfterMark", "\x00\x96\x00"s, Parsed::Mismatch, "once the mark came, zeros no longer belong to the opening"},
    {"Opening", "\x00\x00\x00"s, Parsed::NeedMore, "only the opening so far"},
};

class CallCodec : public ::testing::TestWithParam<CallRow> {};

TEST_P(CallCodec, RecognisesTheOrganizersCall) {
    const CallRow& row = GetParam();
    SCOPED_TRACE(row.why);
    CallParser parser;
    Parsed result = Parsed::NeedMore;
    // Bytes go in one at a time, and pushing stops at the first result other than NeedMore, so
    // bytes after a verdict are never seen. A row that runs out of bytes keeps NeedMore.
    for (size_t i = 0; i < row.bytes.size() && result == Parsed::NeedMore; ++i)
        result = parser.Push(static_cast<uint8_t>(row.bytes[i]));
    EXPECT_EQ(result, row.result);
}

INSTANTIATE_TEST_SUITE_P(Rows, CallCodec, ::testing::ValuesIn(kCallRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
