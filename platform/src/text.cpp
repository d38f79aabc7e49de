// Western code-page upper case and the trimming rules of platform/text.hpp.
#include "platform/text.hpp"

#include <cstdio>

namespace platform {

std::string ToUpperAnsi(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(UpperAnsi(static_cast<unsigned char>(c)));
    return result;
}

bool EqualsNoCaseAnsi(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperAnsi(static_cast<unsigned char>(a[i])) != UpperAnsi(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

namespace {

// Returns a view into text, so text must outlive it. Empty text, or text made only of drop
// characters, gives an empty view. " \tab \t" with " \t" gives "ab".
std::string_view TrimAll(std::string_view text, std::string_view drop) {
    const size_t first = text.find_first_not_of(drop);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(drop) - first + 1);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    return TrimAll(text, " \t");
}

// Unlike TrimBlanks, tabs are kept.
std::string_view TrimSpaces(std::string_view text) {
    return TrimAll(text, " ");
}

// Accepts only well-formed UTF-8. Lead bytes C0, C1 and F5 upward are refused. The narrowed
// second-byte ranges refuse overlong forms after E0 and F0, surrogates after ED, and values past
// U+10FFFF after F4. "E0 80 80" fails and "C3 A9" passes.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

std::string JsonQuoted(std::string_view text) {
    const bool utf8 = IsUtf8(text);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else if (byte >= 0x80 && !utf8) {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace platform
