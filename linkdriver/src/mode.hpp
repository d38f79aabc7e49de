#pragma once
// Mode settings of a port, read from a mode string such as "COM2:baud=9600 parity=E".
#include <cstdint>

struct _tagKSD_MODE {
    char portName[20] = "COM1";
    uint32_t baudRate = 19200;
    uint8_t dataBits = 8;
    uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    uint8_t flow = 0;      // kept, has no effect on the line
};

namespace ksd {

// Fills `mode` from the string (null counts as empty). False only when the port part is too
// long for the name field: such a name cannot be a port, and cutting it short could name
// another one.
bool ParseMode(const char* text, _tagKSD_MODE* mode);

// The rate the baud table gives for a requested value.
uint32_t TableBaudRate(uint32_t requested);

}  // namespace ksd
