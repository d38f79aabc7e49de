#pragma once
// Line settings to and from the kernel's termios2 record. Kept apart from <termios.h>, whose
// struct termios clashes with the kernel's.
#include <asm/termbits.h>

#include "platform/serial.hpp"

namespace platform::serial_detail {

// The record for the given settings, keeping the fields of `current` that the settings do not
// cover. Raw binary mode, parity checking on exactly when parity is not None, no flow control.
termios2 EncodeLine(const termios2& current, const LineSettings& settings);
LineReport DecodeLine(const termios2& line);

bool GetLine(int fd, termios2* line);
bool SetLine(int fd, const termios2& line);

}  // namespace platform::serial_detail
