#pragma once
// Text of the protocol log, kept apart from the file handling so that each piece can be
// checked against a fixed time.
#include <cstdint>
#include <string>

namespace ksrv {

struct LogTime {
    int year, month, day, hour, minute, second, millisecond;
};

// "KSRV%04d%02d%02d.log" for the given day.
std::string LogFileName(const LogTime& time);

// Column header for the first port opened in the process, separator line for later ones.
std::string LogOpeningBlock(bool first);

// One line (and its data dump) for `length` bytes of a packet or other bytes. For anything
// that is not a packet, `written` is the number of bytes last written to the line.
std::string LogLine(const LogTime& time, const uint8_t* packet, uint32_t length, uint32_t type, uint32_t code,
                    uint32_t written);

// All bytes as "%02Xh" separated by ", ".
std::string PacketDumpLine(const uint8_t* packet, uint32_t length);

}  // namespace ksrv
