#pragma once
// Text rules shared by the suite: Western code-page upper case, trimming, JSON strings.
#include <string>
#include <string_view>

namespace platform {

// Upper case of one byte of Western Windows code-page text: ASCII letters and the accented
// Latin letters; every other byte unchanged. Inline: readers call it for every byte of
// names and words.
inline unsigned char UpperAnsi(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c < 0x80) return c;
    switch (c) {
        case 0x9A:
            return 0x8A;  // s caron
        case 0x9C:
            return 0x8C;  // oe ligature
        case 0x9E:
            return 0x8E;  // z caron
        case 0xFF:
            return 0x9F;  // y diaeresis
        default:
            break;
    }
    // Accented small letters a-grave .. thorn, except the division sign; sharp s has no
    // single-byte capital and stays.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    return c;
}
std::string ToUpperAnsi(std::string_view text);
// Comparison without regard to case under the same rule.
bool EqualsNoCaseAnsi(std::string_view a, std::string_view b);

// A space or a tab: the blanks of settings lines, data fields and folded lines.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
// text without the spaces and tabs at both ends (line ends and other control bytes stay).
std::string_view TrimBlanks(std::string_view text);
// text without the spaces at both ends; tabs stay, as the QDT header lines want.
std::string_view TrimSpaces(std::string_view text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF);
// pure ASCII is.
bool IsUtf8(std::string_view text);

// A JSON string of text as read (UTF-8, kept as it is) or in the organizer's single-byte
// code page (bytes from 0x80 taken as Latin-1 and written as UTF-8); control bytes as
// escapes, so any text gives valid JSON.
std::string JsonQuoted(std::string_view text);

}  // namespace platform
