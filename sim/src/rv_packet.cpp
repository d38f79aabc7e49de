// Building and checking RV packets on the organizer side.
#include "rv_packet.hpp"

#include <cstdio>

namespace sim::rv {

// The sum is the 16-bit truncation of the plain byte sum; 0xFF, 0xFF and 0x03 give 0x201.
uint16_t PacketSum(const uint8_t* fromCode, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += fromCode[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// The layout is kind, big-endian code, little-endian length, data, then a little-endian sum over
// everything after the kind byte; the length is cut to 16 bits.
Bytes MakePacket(uint8_t kind, uint16_t code, const Bytes& data) {
    Bytes out;
    out.reserve(data.size() + 7);
    out.push_back(kind);
    PutBe16(out, code);
    PutLe16(out, static_cast<uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    PutLe16(out, PacketSum(out.data() + 1, out.size() - 1));
    return out;
}

const char* CommandName(uint16_t code) {
    switch (code) {
        case 0x02:
            return "get system information";
        case 0x03:
            return "unlock";
        case 0x04:
            return "close connection";
        case 0x0E:
            return "back up all data";
        case 0x0F:
            return "restore all data";
        case 0x11:
            return "put records";
        case 0x14:
            return "set synchronisation time";
        case 0x21:
            return "get all records";
        case 0x22:
            return "get synchronisation list";
        case 0x23:
            return "get deleted-record list";
        case 0x24:
            return "get one record";
        case 0x25:
            return "get changed records";
        case 0x31:
            return "delete all records";
        case 0x32:
            return "delete listed records";
        case 0x33:
            return "clean up deleted-record list";
        case 0x34:
            return "clean up synchronisation state";
        default:
            return "unknown";
    }
}

// Exactly 14 decimal digits become 7 bytes, two digits each, so "47" gives 0x47; on any other
// input out is left empty and false is returned.
bool TextToBcd(const std::string& digits, Bytes& out) {
    out.clear();
    if (digits.size() != 14) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    for (size_t i = 0; i < 14; i += 2)
        out.push_back(static_cast<uint8_t>(((digits[i] - '0') << 4) | (digits[i + 1] - '0')));
    return true;
}

std::string BcdToText(const Bytes& bcd) {
    int parts[7] = {};
    for (size_t i = 0; i < 7 && i < bcd.size(); ++i) {
        // A 0xFF byte stops decoding, and the remaining parts stay 0.
        if (bcd[i] == 0xFF) break;
        parts[i] = (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
    }
    char text[32];
    // The first two bytes together form the four-digit field, as parts[0] × 100 + parts[1].
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts[0] * 100 + parts[1], parts[2], parts[3],
                  parts[4], parts[5], parts[6]);
    return text;
}

uint8_t SwapNibbles(uint8_t value) {
    // The high and low halves swap, so 0x3A becomes 0xA3.
    return static_cast<uint8_t>((value >> 4) | (value << 4));
}

}  // namespace sim::rv
