#pragma once
// RV packets as the organizer reads and writes them: codes, checksum, framing.
#include <cstdint>
#include <string>

#include "bytes.hpp"

namespace sim::rv {

constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kHandshakeRequest = 0x05;  // 0x00 0x05
constexpr uint8_t kHandshakeAnswer = 0x16;   // 0x00 0x16
constexpr uint8_t kCancel = 0x18;
constexpr uint16_t kLastBlock = 0xFFFF;

constexpr uint16_t kCommandAccepted = 0xF100;
constexpr uint16_t kDataAccepted = 0xF200;
constexpr uint16_t kCommandBusy = 0xF10F;
constexpr uint16_t kDataBusy = 0xF20F;
constexpr uint16_t kCommandRefused = 0xF181;
constexpr uint16_t kDataRefused = 0xF281;
constexpr uint16_t kCommandChecksumError = 0xF182;
constexpr uint16_t kDataChecksumError = 0xF282;
constexpr uint16_t kCommandError = 0xF190;
constexpr uint16_t kDataError = 0xF290;
constexpr uint16_t kDataMalformed = 0xF292;

// Sum of code, length and data (every byte after the kind byte), carries dropped.
uint16_t PacketSum(const uint8_t* fromCode, size_t count);
// kind, code (big-endian), length (little-endian), data, checksum (little-endian).
Bytes MakePacket(uint8_t kind, uint16_t code, const Bytes& data);

struct Packet {
    uint8_t kind = 0;
    uint16_t code = 0;
    Bytes data;
    uint16_t storedSum = 0;
    uint16_t computedSum = 0;
    bool ChecksumOk() const { return storedSum == computedSum; }
    bool IsCommand() const { return kind == kSoh && (code >> 8) != 0xF1 && (code >> 8) != 0xF2; }
    bool IsAnswer() const { return kind == kSoh && ((code >> 8) == 0xF1 || (code >> 8) == 0xF2); }
    bool IsData() const { return kind == kStx; }
};

const char* CommandName(uint16_t code);

// The organizer's clock: 7 BCD bytes (century, year, month, day, hour, minute, second).
bool TextToBcd(const std::string& digits14, Bytes& out);
std::string BcdToText(const Bytes& bcd);
// The unlock code travels with the high and low four bits of each byte exchanged.
uint8_t SwapNibbles(uint8_t value);

}  // namespace sim::rv
