#pragma once
// The box converter's lenient decimal reading.
#include <cstdint>
#include <string_view>

namespace repacker {

// The decimal reading used for the category argument and the parts of a date-time value:
// leading blanks skipped, an optional sign, then digits up to the first non-digit; 0 when
// there is no digit. Digits beyond the 32-bit range wrap around instead of overflowing.
int32_t ReadDecimal(std::string_view text);

}  // namespace repacker
