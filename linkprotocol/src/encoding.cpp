// Small encodings used inside packet data: big-endian codes, BCD date-time, nibble-swapped text.
#include <cstdio>
#include <cstring>

#include "internal.hpp"

extern "C" {

// Swaps the two bytes of the value, so 0x1234 becomes 0x3412.
SUITE_EXPORT uint16_t SwapLowHighBytesUS(uint16_t value) {
    return ksrv::Guard([&]() -> uint16_t { return static_cast<uint16_t>((value >> 8) | (value << 8)); });
}

// Packs each pair of characters into one byte from their low nibbles, reading at most 14
// characters into the 7 zeroed bytes; "1234" gives 0x12 0x34. An odd last digit is dropped, and
// bytes past a short text stay zero.
SUITE_EXPORT uint32_t KSRVTimeString2BCD(const char* text, uint8_t* bcd) {
    return ksrv::Guard([&]() -> uint32_t {
        if (text == nullptr || bcd == nullptr) return 0;
        std::memset(bcd, 0, 7);
        size_t digits = strnlen(text, 14);
        for (size_t i = 0; i + 1 < digits; i += 2) {
            bcd[i / 2] = static_cast<uint8_t>(((text[i] & 0x0F) << 4) | (text[i + 1] & 0x0F));
        }
        return 1;
    });
}

// Turns each BCD byte into a number until the first 0xFF, which leaves the remaining parts at 0.
// The first two parts form four digits, so 0x19 0x99 gives 1999. The copy is clipped to `size` and
// to 17 bytes and is always terminated.
SUITE_EXPORT uint32_t KSRVBCD2TimeString(const uint8_t* bcd, char* text, uint32_t size) {
    return ksrv::Guard([&]() -> uint32_t {
        if (bcd == nullptr || text == nullptr || size == 0) return 0;
        int part[7] = {};
        for (int i = 0; i < 7 && bcd[i] != 0xFF; ++i) part[i] = (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
        char formatted[32];
        std::snprintf(formatted, sizeof formatted, "%04d%02d%02d%02d%02d%02d", part[0] * 100 + part[1], part[2],
                      part[3], part[4], part[5], part[6]);
        size_t copy = std::strlen(formatted) + 1;
        if (copy > size) copy = size;
        if (copy > 17) copy = 17;
        std::memcpy(text, formatted, copy);
        text[copy - 1] = '\0';
        return 1;
    });
}

// Swaps the nibbles of each character, so 0x41 becomes 0x14, into a 7-byte field that is zeroed
// first. A null text still succeeds with an all-zero field, and text past 7 bytes is ignored.
SUITE_EXPORT uint32_t KSRVSwapLowHighBits(const char* text, uint32_t length, uint8_t* field) {
    return ksrv::Guard([&]() -> uint32_t {
        if (field == nullptr) return 0;
        std::memset(field, 0, 7);
        if (text == nullptr) return 1;
        if (length > 7) length = 7;
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t c = static_cast<uint8_t>(text[i]);
            field[i] = static_cast<uint8_t>((c >> 4) | (c << 4));
        }
        return 1;
    });
}

}  // extern "C"
