// Hexadecimal text of byte buffers, both ways.
#include "bytes.hpp"

#include <cstdio>

namespace sim {

namespace {
// Indexed by a nibble from 0 to 15.
constexpr char kDigits[] = "0123456789ABCDEF";

// -1 tells ParseHex that the character is not a hex digit; both letter cases are accepted.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// High nibble first; {0x0A, 0xF3} gives "0AF3".
std::string ToHex(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

// Eight chars hold "0xFFFF" and its NUL with room to spare.
std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string Hex8(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// high holds a byte's first digit until its second arrives, and -1 between bytes. "0A:F3" gives
// {0x0A, 0xF3}; "0:AF3" fails because a separator falls inside a byte. On failure, out keeps the
// bytes parsed so far.
bool ParseHex(std::string_view text, Bytes& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') {
            if (high >= 0) return false;
            continue;
        }
        int value = DigitValue(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // An odd digit count leaves a first digit pending, so the parse fails.
    return high < 0;
}

}  // namespace sim
