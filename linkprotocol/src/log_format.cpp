// The text of protocol log lines and blocks, apart from the file handling.
#include "log_format.hpp"

#include <algorithm>
#include <cstdio>

namespace ksrv {

namespace {

// snprintf cuts any output longer than 63 characters.
std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Each label is padded to the same width so the columns line up.
const char* TypeText(uint32_t type) {
    switch (type) {
        case 0:
            return "Send  : ";
        case 1:
            return "Recv  : ";
        case 2:
            return "Check : ";
        default:
            return "Other : ";
    }
}

// A dump line is indented 22 spaces and ends in CRLF. A zero count adds nothing, not even the line
// break.
void AppendDump(std::string& line, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    line.append(22, ' ');
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) line += ", ";
        line += Format("%02X", bytes[i]);
    }
    line += "\r\n";
}

}  // namespace

std::string LogFileName(const LogTime& time) {
    return Format("KSRV%04d%02d%02d.log", time.year, time.month, time.day);
}

std::string LogOpeningBlock(bool first) {
    // Both blocks start with CRLF so that they begin on a fresh line after earlier contents.
    if (first) return "\r\n[Time],[Status],[Type],[Command/Reply(or Packet)],[Length],[ChechSum]\r\n";
    return "\r\n" + std::string(69, '=') + "\r\n";
}

std::string LogLine(const LogTime& time, const uint8_t* packet, uint32_t length, uint32_t type, uint32_t code,
                    uint32_t written) {
    std::string line;
    if (packet == nullptr || length == 0) return line;
    line += Format("%02d:%02d:%02d.%03d, ", time.hour, time.minute, time.second, time.millisecond);
    line += TypeText(type);
    // "OK" is padded to eight characters, the width of an %08X code.
    line += code == 0 ? std::string("OK      ") : Format("%08X", code);
    line += ", ";
    const uint8_t kind = packet[0];
    if (kind == 0x01) {
        line += "SOH ";
    } else if (kind == 0x02) {
        line += "STX ";
    } else {
        line += Format("0x%02X", kind);
    }
    line += ", ";
    // At least 5 bytes are needed to read the kind, the code and the little-endian data length.
    if ((kind == 0x01 || kind == 0x02) && length >= 5) {
        const uint32_t dataLength = packet[3] | (packet[4] << 8);
        // A packet cut short shows what arrived; its missing checksum reads as 0.
        const uint32_t shown = std::min(dataLength, length - 5);
        uint32_t checksum = 0;
        // The checksum needs the 5 header bytes, the data and 2 checksum bytes. For example,
        // dataLength 4 with length 8 dumps 3 bytes and shows 0x0000.
        if (length >= dataLength + 7) checksum = packet[5 + dataLength] | (packet[6 + dataLength] << 8);
        line += Format("0x%02X%02X, ", packet[1], packet[2]);
        line += Format("0x%04X, ", dataLength);
        line += Format("0x%04X\r\n", checksum);
        AppendDump(line, packet + 5, shown);
    } else {
        line += "\r\n";
        // Bytes that are not a packet are dumped only up to the count last written.
        AppendDump(line, packet, std::min(written, length));
    }
    return line;
}

std::string PacketDumpLine(const uint8_t* packet, uint32_t length) {
    std::string line;
    for (uint32_t i = 0; i < length; ++i) {
        if (i > 0) line += ", ";
        // For example, the bytes 01 F1 give "01h, F1h"; a zero length gives only CRLF.
        line += Format("%02Xh", packet[i]);
    }
    line += "\r\n";
    return line;
}

}  // namespace ksrv
