// Text and value functions of the record conversion for RV organizers.
#include "qdt/record_text.hpp"

#include <algorithm>

namespace qdt {
namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool HasBlank(std::string_view text) {
    return text.find(' ') != std::string_view::npos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal value of a run of digits (the callers have checked for blanks; anything else
// counts as 0).
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (IsDigit(c) ? c - '0' : 0);
    return value;
}

std::uint8_t Nibble(char c) {
    if (IsDigit(c)) return static_cast<std::uint8_t>(c - '0');
    const char upper = static_cast<char>(c & ~0x20);
    if (upper >= 'A' && upper <= 'F') return static_cast<std::uint8_t>(upper - 'A' + 10);
    return 0;
}

}  // namespace

std::string CleanText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1F)
            clean += '\t';
        else if (byte >= 0x20 && byte != 0x7F)
            clean += c;
    }
    return clean;
}

std::string DigitsOnly(std::string_view text) {
    std::string digits(text);
    std::replace_if(
        digits.begin(), digits.end(), [](char c) { return !IsDigit(c); }, ' ');
    return digits;
}

bool IsValidDate(std::string_view date) {
    if (date.size() != 8 || HasBlank(date)) return false;
    const int year = Number(date.substr(0, 4));
    if (year < 1901 || year > 2099) return false;
    return IsValidMonthDay(date.substr(4, 4), year % 4 == 0);
}

bool IsValidMonthDay(std::string_view monthDay, bool leap) {
    if (monthDay.size() != 4 || HasBlank(monthDay)) return false;
    const int month = Number(monthDay.substr(0, 2));
    const int day = Number(monthDay.substr(2, 2));
    if (month < 1 || month > 12) return false;
    const int last = month == 2 && leap ? 29 : kDaysInMonth[month - 1];
    return day >= 1 && day <= last;
}

bool IsValidTime(std::string_view time) {
    if (time.size() != 4 || HasBlank(time)) return false;
    return Number(time.substr(0, 2)) <= 23 && Number(time.substr(2, 2)) <= 59;
}

void HexToBytes(std::string_view text, std::size_t count, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < count && 2 * i + 1 < text.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(Nibble(text[2 * i]) << 4 | Nibble(text[2 * i + 1]));
}

}  // namespace qdt
