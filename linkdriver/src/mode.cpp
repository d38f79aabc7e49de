// Reads a mode string ("COM2:baud=9600 parity=E ...") into the port's mode settings.
#include "mode.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.hpp"

namespace ksd {

namespace {

// Kept in descending order because TableBaudRate returns the first entry not above the request, so
// 20000 gives 19200 and anything from 256000 up, 300000 for one, gives 256000.
constexpr uint32_t kBaudTable[] = {256000, 128000, 115200, 57600, 56000, 38400, 19200, 14400,
                                   9600,   4800,   2400,   1200,  600,   300,   110};
// Used only when the request is below the lowest table rate, 110; a value that does not start with
// a digit reads as 0 and so lands here.
constexpr uint32_t kDefaultBaud = 19200;
// The colon counts as a separator after the port part too, so "COM4:junk :parity=O" still yields a
// parity token; carriage return, line feed and tab let a mode string span lines.
constexpr std::string_view kSeparators = ":,/ \r\n\t";

// The leading decimal number of a value; 0 when there is none, saturated when too large.
uint32_t LeadingNumber(std::string_view value) {
    // Accumulating in 64 bits lets the check after each digit catch a value past UINT32_MAX before
    // it can wrap; "99999999999" saturates, and the baud table then maps it to 256000.
    uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(number);
}

uint8_t ParityWord(std::string_view value) {
    // The index of the matching word is the parity code stored in the mode; only the single letter
    // matches, so "Even" falls through to 0 (none).
    constexpr std::string_view kWords[] = {"N", "O", "E", "M", "S"};
    for (uint8_t i = 0; i < 5; ++i) {
        if (platform::EqualsNoCaseAnsi(value, kWords[i])) return i;
    }
    return 0;
}

uint8_t StopWord(std::string_view value) {
    // "1" and any other text give 0, one stop bit; "3" is not rejected, it becomes one stop bit.
    if (value == "1.5") return 1;
    if (value == "2") return 2;
    return 0;
}

void ApplyToken(std::string_view token, _tagKSD_MODE* mode) {
    const size_t equals = token.find('=');
    // Text before the first '=' is the keyword, so "baud==9600" reads value "=9600", which has no
    // leading number and gives 19200.
    if (equals == std::string_view::npos) return;
    const std::string_view keyword = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);
    if (platform::EqualsNoCaseAnsi(keyword, "baud")) {
        mode->baudRate = TableBaudRate(LeadingNumber(value));
    } else if (platform::EqualsNoCaseAnsi(keyword, "parity")) {
        mode->parity = ParityWord(value);
    } else if (platform::EqualsNoCaseAnsi(keyword, "data")) {
        const uint32_t bits = LeadingNumber(value);
        // Values outside 4 to 7 fall back to 8, so data=9 and data=3 both give 8.
        mode->dataBits = bits >= 4 && bits <= 7 ? static_cast<uint8_t>(bits) : 8;
    } else if (platform::EqualsNoCaseAnsi(keyword, "stop")) {
        mode->stopBits = StopWord(value);
    } else if (platform::EqualsNoCaseAnsi(keyword, "flow")) {
        const uint32_t flow = LeadingNumber(value);
        mode->flow = flow == 1 || flow == 2 ? static_cast<uint8_t>(flow) : 0;
    }
}

}  // namespace

uint32_t TableBaudRate(uint32_t requested) {
    // Example: 14401 passes 256000 down to 19200 and stops at 14400; 109 passes every entry and
    // gets the default.
    for (uint32_t rate : kBaudTable) {
        if (rate <= requested) return rate;
    }
    return kDefaultBaud;
}

bool ParseMode(const char* text, _tagKSD_MODE* mode) {
    *mode = _tagKSD_MODE{};
    const std::string_view whole = text ? text : "";
    const size_t colon = whole.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view port = whole.substr(0, colon);
    // A string with no COM prefix is not an error: the defaults stand and the port stays COM1.
    if (port.size() < 3 || !platform::EqualsNoCaseAnsi(port.substr(0, 3), "COM")) return true;
    // The 20-byte name field holds 19 characters and the terminator; a longer name leaves the
    // defaults in place and returns false.
    if (port.size() >= sizeof mode->portName) return false;
    std::memcpy(mode->portName, port.data(), port.size());
    mode->portName[port.size()] = '\0';

    std::string_view rest = whole.substr(colon + 1);
    while (!rest.empty()) {
        // Each pass skips a run of separators, takes the token up to the next separator and
        // applies it, so a later token for the same keyword overwrites an earlier one.
        const size_t start = rest.find_first_not_of(kSeparators);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const size_t end = rest.find_first_of(kSeparators);
        ApplyToken(rest.substr(0, end), mode);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
    return true;
}

}  // namespace ksd
