#pragma once
#include <string>
#include <string_view>

namespace platform {

// Upper case of one byte of Western Windows code-page text: ASCII letters and the accented
// Latin letters; every other byte unchanged.
unsigned char UpperAnsi(unsigned char c);
std::string ToUpperAnsi(std::string_view text);
// Comparison without regard to case under the same rule.
bool EqualsNoCaseAnsi(std::string_view a, std::string_view b);

}  // namespace platform
