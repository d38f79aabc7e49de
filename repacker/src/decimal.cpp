// The box converter's lenient decimal reading.
#include "decimal.hpp"

namespace repacker {

// Unsigned arithmetic makes wrapping well defined. " -12ab" gives -12, "+" gives 0, and
// "4294967297" wraps to 1.
int32_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Negating in unsigned form gives two's complement, so "-5" yields 0xFFFFFFFB, which casts to
    // -5.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace repacker
