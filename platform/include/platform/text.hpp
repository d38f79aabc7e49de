#pragma once
// Text rules shared by the suite: Western code-page upper case, trimming.
#include <string>
#include <string_view>

namespace platform {

// Upper case of one byte of Western Windows code-page text: ASCII letters and the accented
// Latin letters; every other byte unchanged.
unsigned char UpperAnsi(unsigned char c);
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

}  // namespace platform
