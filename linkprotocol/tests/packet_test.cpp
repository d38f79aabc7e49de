// Packet bytes, checksum, encodings and the parse of received packets.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_driver.hpp"
#include "ksrv.h"

using ksrvtest::Answer;
using ksrvtest::Bytes;
using ksrvtest::Info;
using ksrvtest::MakePacket;

namespace {

// Copies the library-allocated packet into a vector and releases it with KSRVFree, so each check
// compares by value and every built packet is freed exactly once.
Bytes Take(uint8_t* packet, uint32_t length) {
    Bytes bytes(packet, packet + length);
    KSRVFree(packet);
    return bytes;
}

class PacketTest : public ::testing::Test {
protected:
    // Info() is reached by every test, so the header, parameters and both hooks are reset here;
    // otherwise a wCode or hook left by one test would change what the next one builds or parses.
    void SetUp() override {
        Info()->header = KSRVPACKET{};
        Info()->params = KSRV_CMDPARAM{};
        Info()->pfnReply = nullptr;
        Info()->pfnDataBody = nullptr;
    }
    // Value-initialized, so dwLastError starts at zero and pPort at null; only the tests that open
    // a port set pPort.
    KSC_COMM record{};
};

// Each case fills the parameter block, builds a command packet and compares it with an SOH packet
// of the same code and expected data. Traced from the table: parameter 0x0300 comes out high byte
// first (03 00), count 3 and id 0x1234 low byte first (03 00, 34 12), the time text becomes seven
// BCD bytes, and the two unlock bytes are written nibble-swapped and padded to seven.
TEST_F(PacketTest, CommandPacketsCarryTheirData) {
    const char unlock[] = "AB";
    const char time[] = "20001231235959";
    struct Case {
        uint16_t command;
        uint16_t parameter;
        const void* param;
        uint32_t size;
        uint32_t count;
        uint16_t id;
        Bytes data;
        uint16_t replyKind;
    } cases[] = {
        {0x02, 0, nullptr, 0, 0, 0, {}, 1},
        {0x03, 0, unlock, 2, 0, 0, {0x14, 0x24, 0, 0, 0, 0, 0}, 1},
        {0x11, 0x0300, nullptr, 0, 3, 0, {0x03, 0x00, 0x03, 0x00}, 1},
        {0x14, 0, time, 0, 0, 0, {0x20, 0x00, 0x12, 0x31, 0x23, 0x59, 0x59}, 1},
        {0x21, 0x0110, nullptr, 0, 0, 0, {0x01, 0x10}, 2},
        {0x23, 0, nullptr, 0, 0, 0, {}, 2},
        {0x24, 0x0200, nullptr, 0, 0, 0x1234, {0x02, 0x00, 0x34, 0x12}, 2},
        {0x31, 0x3800, nullptr, 0, 0, 0, {0x38, 0x00}, 1},
        {0x34, 0x0300, nullptr, 0, 0, 0x0005, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Info()->params.pParam = const_cast<void*>(c.param);
        Info()->params.dwSize = c.size;
        Info()->params.dwCount = c.count;
        Info()->params.wRecordId = c.id;
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(1u, KSRVMakeSendPacketGX(c.command, &record, c.parameter, &packet, &length));
        EXPECT_EQ(MakePacket(KSRV_SOH, c.command, c.data), Take(packet, length));
        // Commands 0x21, 0x23 and 0x24 expect reply kind 2; the others expect 1. Every one of them
        // waits for a reply.
        EXPECT_EQ(c.replyKind, Info()->header.wReplyKind);
        EXPECT_EQ(0, Info()->header.byAnswer);
        EXPECT_EQ(1, Info()->header.byExpectReply);
    }
}

// The seven bytes are SOH, the code high byte first (00 02), a data length of zero, and the sum
// 0x0002 low byte first.
TEST_F(PacketTest, SystemInfoCommandBytesAreExact) {
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(1u, KSRVMakeSendPacketGX(0x02, &record, 0, &packet, &length));
    EXPECT_EQ((Bytes{0x01, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00}), Take(packet, length));
    EXPECT_EQ(0x0002, Info()->header.wSum);
}

TEST_F(PacketTest, LocalCommandsBuildNothingAndUnknownCodesFail) {
    for (uint16_t command : {0x01, 0xF0, 0xF1}) {
        // packet and length start non-null and nonzero, so the checks below prove the call clears
        // them rather than leaving them untouched.
        uint8_t* packet = reinterpret_cast<uint8_t*>(&record);
        uint32_t length = 9;
        EXPECT_EQ(1u, KSRVMakeSendPacketGX(command, &record, 0, &packet, &length));
        EXPECT_EQ(nullptr, packet);
        EXPECT_EQ(0u, length);
        EXPECT_EQ(0, Info()->header.byKind);
    }
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    // An unlisted command code fails and is reported as a port failure, not as a parameter error.
    EXPECT_EQ(0u, KSRVMakeSendPacketGX(0x99, &record, 0, &packet, &length));
    EXPECT_EQ(nullptr, packet);
    EXPECT_EQ(KSRV_PUBLIC_PORT_FAILURE, record.dwLastError);

    // An unlock size of 8 is refused. The 0x03 case above fills seven bytes.
    Info()->params.dwSize = 8;
    EXPECT_EQ(0u, KSRVMakeSendPacketGX(0x03, &record, 0, &packet, &length));
    EXPECT_EQ(KSRV_PUBLIC_PARAMETER, record.dwLastError);
}

TEST_F(PacketTest, AnswerPacketAcceptingDataIsExact) {
    Info()->header.wCommand = 0x21;
    Info()->header.wCode = 0xF200;
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    // The answer to a data-carrying command repeats the stored wCode (0xF200) as its packet code,
    // carries no data and sums to 0xF2.
    ASSERT_EQ(1u, KSRVMakeSendAnswerPacketGX(&record, 0, &packet, &length));
    EXPECT_EQ((Bytes{0x01, 0xF2, 0x00, 0x00, 0x00, 0xF2, 0x00}), Take(packet, length));

    Info()->header.wCommand = 0x11;  // nothing to answer in a put
    EXPECT_EQ(0u, KSRVMakeSendAnswerPacketGX(&record, 0, &packet, &length));
}

uint32_t g_blocksLeft = 0;
// Hands out two bytes per block, allocated with KSRVMalloc so the library can free them, and marks
// the block as last when the shared countdown reaches zero.
uint32_t BodyOfTwoBytes(KSC_COMM*, uint16_t, uint8_t** data, uint32_t* length, uint32_t* last) {
    *data = static_cast<uint8_t*>(KSRVMalloc(2));
    (*data)[0] = 0xAA;
    (*data)[1] = 0xBB;
    *length = 2;
    *last = --g_blocksLeft == 0;
    return 1;
}

// The block code is derived from the previous reply. 0xF100 gives 0xF101, 0xF200 gives 0xF201 and
// 0xFFFE gives 0x0001. A block flagged as last is always 0xFFFF, whatever came before.
TEST_F(PacketTest, DataPacketBlockCodesFollowTheLastReply) {
    Info()->pfnDataBody = &BodyOfTwoBytes;
    struct Case {
        uint16_t previous;
        uint32_t blocksLeft;
        uint16_t block;
    } cases[] = {{0xF100, 3, 0xF101}, {0xF200, 2, 0xF201}, {0xFFFE, 2, 0x0001}, {0xF200, 1, 0xFFFF}};
    for (const Case& c : cases) {
        Info()->header.wCode = c.previous;
        g_blocksLeft = c.blocksLeft;
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(1u, KSRVMakeSendDataPacketGX(&record, 0x0300, &packet, &length));
        EXPECT_EQ(MakePacket(KSRV_STX, c.block, {0xAA, 0xBB}), Take(packet, length));
    }
    // Without a body hook there is nothing to send, so the build fails with a parameter error.
    Info()->pfnDataBody = nullptr;
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(0u, KSRVMakeSendDataPacketGX(&record, 0x0300, &packet, &length));
    EXPECT_EQ(KSRV_PUBLIC_PARAMETER, record.dwLastError);
}

TEST_F(PacketTest, ChecksumAndLengthFailures) {
    Bytes good = Answer(0xF100);
    Bytes badSum = good;
    // Flipping one bit of the sum bytes must be caught as a checksum error. Cutting a data packet
    // one byte short, or handing over 4 bytes (fewer than the 7-byte header), is a packet error
    // instead.
    badSum[5] ^= 0x01;
    Bytes data = MakePacket(KSRV_STX, 0xFFFF, {1, 2, 3});
    struct Case {
        Bytes packet;
        uint32_t length;
        uint32_t result;
        uint32_t error;
    } cases[] = {
        {good, 7, 1, 0},
        {badSum, 7, 0, KSP_ERROR_CHECKSUM},
        {data, static_cast<uint32_t>(data.size()), 1, 0},
        {data, static_cast<uint32_t>(data.size()) - 1, 0, KSP_ERROR_PACKET},
        {good, 4, 0, KSP_ERROR_PACKET},
    };
    for (const Case& c : cases) {
        KSP_COMM port{};
        // wCode is cleared before each call so the check below sees only what CompCheckSum itself
        // wrote: 0xF182 on failure, untouched on success.
        Info()->header.wCode = 0;
        EXPECT_EQ(c.result, CompCheckSum(&port, c.packet.data(), c.length));
        EXPECT_EQ(c.error, port.dwError);
        EXPECT_EQ(c.result ? 0 : 0xF182, Info()->header.wCode);
    }
}

TEST_F(PacketTest, PacketFieldsAndEncodings) {
    Bytes data = MakePacket(KSRV_STX, 0xF101, Bytes(300, 0x11));
    EXPECT_EQ(300u, KSRVGetRecvPacketDataSize(data.data(), static_cast<uint32_t>(data.size())));
    // Three bytes hold no complete header, so the data size reads as 0 instead of being taken from
    // a partial length field.
    EXPECT_EQ(0u, KSRVGetRecvPacketDataSize(data.data(), 3));
    EXPECT_EQ(0xF101, GetProcClass(data.data()));
    // A null packet gives class 0 rather than a read through the pointer.
    EXPECT_EQ(0, GetProcClass(nullptr));
    EXPECT_EQ(0x3412, SwapLowHighBytesUS(0x1234));

    uint8_t bcd[7];
    ASSERT_EQ(1u, KSRVTimeString2BCD("20001231235959", bcd));
    EXPECT_EQ((Bytes{0x20, 0x00, 0x12, 0x31, 0x23, 0x59, 0x59}), Bytes(bcd, bcd + 7));
    char text[17];
    ASSERT_EQ(1u, KSRVBCD2TimeString(bcd, text, sizeof text));
    EXPECT_STREQ("20001231235959", text);

    // The month byte 0xFF is not BCD, so from the month on the text is written as zeros
    // ("19990000000000"), while the year digits are kept.
    const uint8_t monthless[7] = {0x19, 0x99, 0xFF, 0x31, 0x23, 0x59, 0x59};
    KSRVBCD2TimeString(monthless, text, sizeof text);
    EXPECT_STREQ("19990000000000", text);
    KSRVBCD2TimeString(bcd, text, 8);  // a short buffer still gets a terminated text
    EXPECT_STREQ("2000123", text);

    uint8_t field[7];
    // Each byte's nibbles are swapped ('A' 0x41 to 0x14, 0x9F to 0xF9), and the rest of the
    // seven-byte field is zeroed, since field starts uninitialized.
    KSRVSwapLowHighBits("A\x9F", 2, field);
    EXPECT_EQ((Bytes{0x14, 0xF9, 0, 0, 0, 0, 0}), Bytes(field, field + 7));
}

uint16_t g_handledCode = 0;
// Records the code it was called with and succeeds for any non-null packet, so the tests can tell
// whether the reply hook ran.
uint32_t RecordHandled(KSC_COMM*, const uint8_t* packet, uint32_t, uint16_t code) {
    g_handledCode = code;
    return packet != nullptr ? 1 : 0;
}

// 0xF100 and 0xF200 are accepted and passed to the hook. Every other code fails without calling
// the hook and sets a public error from its low byte, which sometimes differs by family (0x82
// gives 0x1000001E under F1 but 0x10000204 under F2). Low bytes missing from the table (0xAB,
// 0xFF) give 0x1000000A.
TEST_F(PacketTest, ReplyCodesSetThePublicError) {
    struct Case {
        uint16_t code;
        uint32_t result;
        uint32_t error;
    } cases[] = {
        {0xF100, 1, 0},          {0xF200, 1, 0},          {0xF181, 0, 0x10000009}, {0xF281, 0, 0x10000009},
        {0xF182, 0, 0x1000001E}, {0xF282, 0, 0x10000204}, {0xF190, 0, 0x10000006}, {0xF290, 0, 0x10000006},
        {0xF191, 0, 0x10000015}, {0xF19F, 0, 0x10000005}, {0xF292, 0, 0x10000203}, {0xF293, 0, 0x10000203},
        {0xF1AB, 0, 0x1000000A}, {0xF2FF, 0, 0x1000000A},
    };
    Info()->pfnReply = &RecordHandled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Info()->header.wCommand = 0x11;
        record.dwLastError = 0;
        g_handledCode = 0;
        Bytes packet = Answer(c.code);
        uint16_t code = 0;
        EXPECT_EQ(c.result, KSRVParseRecvPacketGX(&record, packet.data(), 7, &code));
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.error, record.dwLastError);
        EXPECT_EQ(c.result ? c.code : 0, g_handledCode);
        // Whether or not the reply was accepted, the stored wCode becomes 0xF100 or 0xF200 after
        // the code's high byte.
        EXPECT_EQ((c.code >> 8) == 0xF1 ? 0xF100 : 0xF200, Info()->header.wCode);
    }
}

// A data packet (STX, block 0xFFFF) during command 0x22 is handed to the reply hook. It leaves
// 0xF200 as the code the next answer will carry.
TEST_F(PacketTest, DataPacketsGoToTheReplyHookAndAreAnsweredWithDataAccepted) {
    Info()->pfnReply = &RecordHandled;
    Info()->header.wCommand = 0x22;
    Bytes packet = MakePacket(KSRV_STX, 0xFFFF, {0x01, 0x00, 0x02, 0x00});
    uint16_t code = 0;
    ASSERT_EQ(1u, KSRVParseRecvPacketGX(&record, packet.data(), static_cast<uint32_t>(packet.size()), &code));
    EXPECT_EQ(0xFFFF, code);
    EXPECT_EQ(0xFFFF, g_handledCode);
    EXPECT_EQ(0xF200, Info()->header.wCode);

    // Whatever answers the wait for the organizer is a command reply, whatever its code.
    Info()->header.wCommand = 0x01;
    // Length 9 is the 7-byte header plus two data bytes. Its code 0x0102 is not a reply code, yet
    // it still sets 0xF100.
    Bytes first = MakePacket(KSRV_SOH, 0x0102, {0x00, 0x00});
    ASSERT_EQ(1u, KSRVParseRecvPacketGX(&record, first.data(), 9, &code));
    EXPECT_EQ(0xF100, Info()->header.wCode);
}

TEST_F(PacketTest, ADamagedReplyOutsideStreamsIsNotAnswered) {
    ksrvtest::FakeDriver line;
    ksrvtest::BoundDriver bound(line);
    record.pPort = KSRVOpenPort("COM1:baud=19200");
    ASSERT_NE(nullptr, record.pPort);
    Info()->header.wCommand = 0x02;
    Bytes packet = Answer(0xF100);
    // Damaging the sum outside a linked stream fails the parse with code 0xFFFF. The port keeps
    // the checksum error, the public error becomes protocol, and nothing is written to the line.
    packet[6] ^= 0x40;
    uint16_t code = 0;
    EXPECT_EQ(0u, KSRVParseRecvPacketGX(&record, packet.data(), 7, &code));
    EXPECT_EQ(0xFFFF, code);
    EXPECT_EQ(KSRV_PUBLIC_PROTOCOL, record.dwLastError);
    EXPECT_EQ(KSP_ERROR_CHECKSUM, KSPGetLastError(record.pPort));
    EXPECT_EQ(0xF182, Info()->header.wCode);
    EXPECT_TRUE(line.Written().empty());
    KSRVClosePort(record.pPort);
}

TEST_F(PacketTest, ADamagedPacketInAStreamIsAnsweredAtOnce) {
    ksrvtest::FakeDriver line;
    ksrvtest::BoundDriver bound(line);
    record.pPort = KSRVOpenPort("COM1");
    ASSERT_NE(nullptr, record.pPort);
    // Marking the link as linked, with both deadlines set, makes the parse answer a damaged packet
    // itself.
    Info()->link.dwLinked = 1;
    Info()->link.deadlineA.dwSpan = 1000;
    Info()->link.deadlineB.dwSpan = 1000;
    struct Case {
        uint16_t damagedCode;
        uint16_t answer;
    } cases[] = {{0xF101, 0xF182}, {0xFFFF, 0xF282}};
    for (const Case& c : cases) {
        Info()->header.wCommand = 0x21;
        Bytes packet = MakePacket(KSRV_STX, c.damagedCode, {1, 2, 3});
        // Overwriting the sum byte damages the packet. A damaged block 0xF101 is answered 0xF182,
        // and the last block 0xFFFF is answered 0xF282.
        packet[5] = 9;
        size_t before = line.Written().size();
        uint32_t readBefore = line.bytesRead;
        uint16_t code = 0;
        EXPECT_EQ(0u, KSRVParseRecvPacketGX(&record, packet.data(), static_cast<uint32_t>(packet.size()), &code));
        EXPECT_EQ(0xFFFF, code);
        Bytes written = line.Written();
        EXPECT_EQ(Answer(c.answer), Bytes(written.begin() + static_cast<long>(before), written.end()));
        // The echo was read and the port is idle for the next exchange.
        EXPECT_EQ(readBefore + 7u, line.bytesRead);
        EXPECT_EQ(0u, GetProtocolState(record.pPort) | GetPclCommState(record.pPort));
    }
    KSRVClosePort(record.pPort);
}

// Each port or driver code must map the same way through KSRVMapError and through CnvDllLastError.
// CnvDllLastError also stores the mapped code in dwLastError.
TEST(ErrorTables, PortAndDriverCodesMapToPublicCodes) {
    struct Case {
        uint32_t code;
        uint32_t mapped;
    } cases[] = {
        {0, 0},
        {0x10000001, 0x10000001},
        {0x10000002, 0x10000003},
        {0x10000003, 0x1000001D},
        {0x10000101, 0x10000004},
        {0x10000107, 0x10000004},
        {0x10000108, 0x10000004},
        {0x10000103, 0x10000008},
        {0x10000202, 0x10000008},
        {0x10000104, 0x10000007},
        {0x10000105, 0x10000007},
        {0x10000106, 0x10000007},
        {0x10000109, 0x10000007},
        {0x1000010A, 0x10000002},
        {0x1000010C, 0x10000013},
        {0x1000010D, 0x10000012},
        {0x10000205, 0x10000012},
        {0x10000201, 0x1000001C},
        {0x10000203, 0x1000001E},
        {0x10000204, 0x1000001E},
        {0x10000206, 0x1000001E},
        {0x10000207, 0x1000001E},
        {0x1000010B, 0x1000000A},
        {0x10000252, 0x1000000A},
    };
    KSP_COMM port{};
    KSC_COMM record{};
    record.pPort = &port;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.mapped, KSRVMapError(c.code));
        // dwPublicSet is cleared so that CnvDllLastError maps the port's error instead of
        // returning a code set earlier.
        Info()->link.dwPublicSet = 0;
        port.dwError = c.code;
        EXPECT_EQ(c.mapped, CnvDllLastError(&record));
        EXPECT_EQ(c.mapped, record.dwLastError);
    }
    // A code set directly stays until the next packet build.
    KSRVSetLastError(&record, 0x10000009);
    port.dwError = 0x10000002;
    EXPECT_EQ(0x10000009u, CnvDllLastError(&record));
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    KSRVMakeSendPacketGX(0x02, &record, 0, &packet, &length);
    KSRVFree(packet);
    // Building a packet drops the directly set code, so the port's 0x10000002 maps again, to
    // 0x10000003.
    EXPECT_EQ(0x10000003u, CnvDllLastError(&record));
}

// Each organizer status byte maps to one public code, which is stored in the record. Both 0xA4 and
// 0x00 give 0x10000005.
TEST(ErrorTables, OrganizerStatusBytes) {
    const std::pair<uint8_t, uint32_t> cases[] = {
        {0x80, 0x10000006}, {0x81, 0x10000020}, {0x82, 0x10000021}, {0x83, 0x10000022}, {0x84, 0x10000023},
        {0x85, 0x10000008}, {0x86, 0x10000024}, {0x87, 0x10000015}, {0x90, 0x10000014}, {0xA0, 0x10000026},
        {0xA1, 0x1000000D}, {0xA2, 0x1000000B}, {0xA3, 0x1000000C}, {0xA5, 0x10000027}, {0xA6, 0x10000028},
        {0xA7, 0x1000000E}, {0xB0, 0x10000029}, {0xB1, 0x1000002A}, {0xB2, 0x1000002B}, {0xB3, 0x1000002C},
        {0xB4, 0x10000010}, {0xB5, 0x10000011}, {0xE0, 0x10000009}, {0xE1, 0x10000004}, {0xA4, 0x10000005},
        {0x00, 0x10000005},
    };
    for (const auto& [status, code] : cases) {
        KSC_COMM record{};
        Info()->link.dwPublicSet = 0;
        EXPECT_EQ(code, CnvCommError(&record, status));
        EXPECT_EQ(code, record.dwLastError);
        // Converting a status byte sets dwPublicSet, so a later CnvDllLastError returns this code
        // instead of remapping the port's error.
        EXPECT_EQ(1u, Info()->link.dwPublicSet);
    }
}

}  // namespace
