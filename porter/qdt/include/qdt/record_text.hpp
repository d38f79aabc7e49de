#pragma once
// Text and value functions of the record conversion for RV organizers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdt {

// 0x1F becomes TAB; 0x20..0x7E and 0x80..0xFF stay; other control bytes are dropped.
std::string CleanText(std::string_view text);
// Every decimal digit stays, every other byte becomes a blank; the length does not change.
std::string DigitsOnly(std::string_view text);
// YYYYMMDD, years 1901 to 2099, no blanks.
bool IsValidDate(std::string_view date);
// MMDD, no blanks; with leap set, 29 February is valid.
bool IsValidMonthDay(std::string_view monthDay, bool leap);
// hhmm, no blanks, 00:00 to 23:59.
bool IsValidTime(std::string_view time);
// Packs 2 × count hexadecimal characters (digits or letters A-F in either case) into count
// bytes, the first character of a pair giving the high nibble; on decimal digits, BCD.
void HexToBytes(std::string_view text, std::size_t count, std::uint8_t* bytes);

}  // namespace qdt
