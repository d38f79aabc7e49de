// Texts of the link's public error codes. The command library gives codes only; this table
// is rvtool's own until the link libraries offer the texts themselves.
#include "link_texts.hpp"

#include <cstdio>

#include "ksc.h"

namespace rvtool {

std::string LinkErrorText(uint32_t code) {
    switch (code) {
        case KSC_ERR_NONE:
            return "no error";
        case KSC_ERR_CANCELLED:
            return "cancelled";
        case KSC_ERR_LINE:
            return "line error on the serial port";
        case KSC_ERR_TIMEOUT:
            return "the organizer did not answer in time";
        case KSC_ERR_NO_MEMORY:
            return "out of memory or resources";
        case KSC_ERR_REFUSED_GENERAL:
        case KSC_ERR_REFUSED_ERROR:
            return "the organizer reported a command or data error";
        case KSC_ERR_INVALID_HANDLE:
            return "the port failed or the connection is gone";
        case KSC_ERR_INVALID_PARAM:
            return "invalid parameter or port settings";
        case KSC_ERR_REFUSED:
            return "the organizer refused the data (its memory may be full)";
        case KSC_ERR_FAILED:
        case KSC_ERR_NOT_POSSIBLE:
            return "the organizer could not carry out the command";
        case KSC_ERR_PORT_BUSY:
            return "the port is in use or busy";
        case KSC_ERR_NO_PORT:
            return "the port does not exist";
        case KSC_ERR_BUFFER_TOO_SMALL:
            return "buffer too small";
        case KSC_ERR_NO_DRIVER:
            return "no port driver found";
        case KSC_ERR_PROTOCOL_DRIVER:
        case KSC_ERR_PROTOCOL:
            return "protocol failure (a damaged or unexpected packet)";
        case KSC_ERR_MALFORMED_PACKET:
            return "malformed packet from the organizer";
        case KSC_ERR_CHECKSUM:
            return "corrupted packet (checksum error)";
        case KSC_ERR_DEAD_HANDLE:
            return "the connection is closed";
        default:
            break;
    }
    char text[48];
    std::snprintf(text, sizeof text, "link error 0x%08X", code);
    return text;
}

}  // namespace rvtool
