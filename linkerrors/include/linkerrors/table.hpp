#pragma once
// The error codes of the link stack in one table: every code of the driver, protocol and
// public layers with its header name, its one-line text and how it maps to a public code.
// The C headers ksd.h, ksrv.h and ksc.h spell the same codes for C callers; the build of the
// library's tests proves that they agree with this table (tests/header_agreement.cpp).
#include <cstdint>
#include <iterator>
#include <string_view>

namespace linkerrors {

enum class Layer : uint8_t {
    Driver,    // set by a port driver plug-in as the thread's last error
    Protocol,  // a protocol port's error, or the thread's last error of KSRvPrtcl
    Public,    // what KSCGetLastError reports
};

inline constexpr int kNoStatus = -1;

struct LinkError {
    Layer layer;
    uint32_t code;
    std::string_view name;   // the name in the layer's own header
    std::string_view alias;  // the same code's name in ksrv.h, where it has one
    // Driver and protocol codes: the public code the mapping gives. Public codes: the
    // organizer status byte that reports it (kNoStatus when none does).
    int64_t link;
    std::string_view text;
};

using enum Layer;

// Rows of one layer are in ascending code order.
inline constexpr LinkError kLinkErrors[] = {
    // Driver plug-in (ksd.h; ksrv.h spells them KSRV_DRIVER_*).
    {Driver, 0x10000001, "KSD_ERR_BREAK", "", 0x10000001, "The transfer was ended by a break"},
    {Driver, 0x10000002, "KSD_ERR_TIMEOUT", "KSRV_DRIVER_TIMEOUT", 0x10000003, "The port did not finish in time"},
    {Driver, 0x10000101, "KSD_ERR_NO_RESOURCES", "KSRV_DRIVER_NO_RESOURCES", 0x10000004,
     "The driver ran out of resources"},
    {Driver, 0x10000102, "KSD_ERR_OPEN", "KSRV_DRIVER_OPEN_FAILED", 0x1000000A, "The port could not be opened"},
    {Driver, 0x10000103, "KSD_ERR_SETTINGS", "KSRV_DRIVER_SETTINGS", 0x10000008,
     "The line settings could not be applied"},
    {Driver, 0x10000104, "KSD_ERR_RELEASE", "KSRV_DRIVER_HANDLE_FAILED", 0x10000007,
     "Closing, signalling or querying the port failed"},
    {Driver, 0x10000105, "KSD_ERR_READ", "KSRV_DRIVER_READ_FAILED", 0x10000007, "Reading from the port failed"},
    {Driver, 0x10000106, "KSD_ERR_WRITE", "KSRV_DRIVER_WRITE_FAILED", 0x10000007, "Writing to the port failed"},
    {Driver, 0x10000107, "KSD_ERR_NO_INFORMATION", "KSRV_DRIVER_NO_INFORMATION", 0x10000004,
     "The driver's information text is not available"},
    {Driver, 0x10000108, "KSRV_OTHER_NO_MEMORY", "", 0x10000004, "Another driver ran out of memory"},
    {Driver, 0x10000109, "KSD_ERR_WAIT", "KSRV_DRIVER_WAIT_FAILED", 0x10000007, "Waiting for the port failed"},
    {Driver, 0x1000010A, "KSD_ERR_LINE_ERROR", "KSRV_DRIVER_LINE_ERROR", 0x10000002,
     "A line error was seen on the port"},
    {Driver, 0x1000010B, "KSD_ERR_DEAD_HANDLE", "KSRV_DRIVER_BAD_HANDLE", 0x1000000A, "The port handle is not open"},
    {Driver, 0x1000010C, "KSD_ERR_NO_DEVICE", "KSRV_DRIVER_NO_DEVICE", 0x10000013, "The port device does not exist"},
    {Driver, 0x1000010D, "KSD_ERR_ACCESS", "KSRV_DRIVER_ACCESS_DENIED", 0x10000012,
     "Access to the port was denied; it may be in use"},

    // Protocol library (ksrv.h).
    {Protocol, 0x10000001, "KSP_ERROR_CANCELLED", "KSRV_ERROR_CANCELLED", 0x10000001, "The exchange was cancelled"},
    {Protocol, 0x10000002, "KSP_ERROR_TIMEOUT", "", 0x10000003, "The organizer did not answer in time"},
    {Protocol, 0x10000003, "KSRV_OTHER_LINK_FAILED", "", 0x1000001D, "Another driver reported a link failure"},
    {Protocol, 0x10000101, "KSP_ERROR_NO_MEMORY", "", 0x10000004, "Out of memory or resources"},
    {Protocol, 0x10000104, "KSP_ERROR_UNKNOWN_COMMAND", "", 0x10000007, "No packet can be built for this command code"},
    {Protocol, 0x10000201, "KSP_ERROR_NO_DRIVER", "", 0x1000001C, "No port driver could be loaded"},
    {Protocol, 0x10000202, "KSP_ERROR_PARAMETER", "", 0x10000008,
     "Invalid parameter, or no driver for the mode string"},
    {Protocol, 0x10000203, "KSP_ERROR_PACKET", "", 0x1000001E, "A malformed packet or handshake pair arrived"},
    {Protocol, 0x10000204, "KSP_ERROR_CHECKSUM", "", 0x1000001E, "A packet arrived with a wrong checksum"},
    {Protocol, 0x10000205, "KSP_ERROR_BUSY", "", 0x10000012, "The port is busy with an exchange"},
    {Protocol, 0x10000206, "KSRV_OTHER_PROTOCOL_206", "", 0x1000001E,
     "Another protocol version reported a packet error"},
    {Protocol, 0x10000207, "KSRV_OTHER_PROTOCOL_207", "", 0x1000001E,
     "Another protocol version reported a packet error"},
    {Protocol, 0x10000252, "KSP_ERROR_WRITE_CONDITION", "", 0x1000000A,
     "The driver reported a condition while writing"},
    {Protocol, 0x10000253, "KSP_ERROR_READ_CONDITION", "", 0x1000000A, "The driver reported a condition while reading"},
    {Protocol, 0x100002FF, "KSP_ERROR_INTERNAL", "", 0x1000000A, "Internal error in the protocol library"},

    // Public codes (ksc.h; ksrv.h spells most of them KSRV_PUBLIC_*).
    {Public, 0x00000000, "KSC_ERR_NONE", "KSRV_ERROR_NONE", kNoStatus, "No error"},
    {Public, 0x10000001, "KSC_ERR_CANCELLED", "KSRV_PUBLIC_CANCELLED", kNoStatus, "The command was cancelled"},
    {Public, 0x10000002, "KSC_ERR_LINE", "KSRV_PUBLIC_LINE_ERROR", kNoStatus, "A line error occurred on the port"},
    {Public, 0x10000003, "KSC_ERR_TIMEOUT", "KSRV_PUBLIC_TIMEOUT", kNoStatus, "The organizer did not answer in time"},
    {Public, 0x10000004, "KSC_ERR_NO_MEMORY", "KSRV_PUBLIC_NO_MEMORY", 0xE1, "Out of memory or resources"},
    {Public, 0x10000005, "KSC_ERR_REFUSED_GENERAL", "KSRV_PUBLIC_GENERAL_ERROR", kNoStatus,
     "The organizer reported a general error"},
    {Public, 0x10000006, "KSC_ERR_REFUSED_ERROR", "KSRV_PUBLIC_COMMAND_ERROR", 0x80,
     "The organizer reported a command or data error"},
    {Public, 0x10000007, "KSC_ERR_INVALID_HANDLE", "KSRV_PUBLIC_PORT_FAILURE", kNoStatus,
     "Invalid connection handle, or the port failed"},
    {Public, 0x10000008, "KSC_ERR_INVALID_PARAM", "KSRV_PUBLIC_PARAMETER", 0x85, "Invalid parameter or port settings"},
    {Public, 0x10000009, "KSC_ERR_REFUSED", "KSRV_PUBLIC_REFUSED", 0xE0,
     "The organizer refused the command (its memory may be full)"},
    {Public, 0x1000000A, "KSC_ERR_FAILED", "KSRV_PUBLIC_OTHER", kNoStatus, "The link failed for an unexpected reason"},
    {Public, 0x1000000B, "KSC_ERR_STATUS_A2", "", 0xA2, "The organizer reported status 0xA2"},
    {Public, 0x1000000C, "KSC_ERR_STATUS_A3", "", 0xA3, "The organizer reported status 0xA3"},
    {Public, 0x1000000D, "KSC_ERR_STATUS_A1", "", 0xA1, "The organizer reported status 0xA1"},
    {Public, 0x1000000E, "KSC_ERR_STATUS_A7", "", 0xA7, "The organizer reported status 0xA7"},
    {Public, 0x10000010, "KSC_ERR_STATUS_B4", "", 0xB4, "The organizer reported status 0xB4"},
    {Public, 0x10000011, "KSC_ERR_STATUS_B5", "", 0xB5, "The organizer reported status 0xB5"},
    {Public, 0x10000012, "KSC_ERR_PORT_BUSY", "KSRV_PUBLIC_PORT_BUSY", kNoStatus, "The port is in use or busy"},
    {Public, 0x10000013, "KSC_ERR_NO_PORT", "KSRV_PUBLIC_NO_PORT", kNoStatus, "The port does not exist"},
    {Public, 0x10000014, "KSC_ERR_STATUS_90", "", 0x90, "The organizer reported status 0x90"},
    {Public, 0x10000015, "KSC_ERR_NOT_POSSIBLE", "KSRV_PUBLIC_NOT_POSSIBLE", 0x87,
     "The organizer cannot carry out the command now"},
    {Public, 0x1000001B, "KSC_ERR_BUFFER_TOO_SMALL", "KSRV_PUBLIC_BUFFER_SMALL", kNoStatus, "The buffer is too small"},
    {Public, 0x1000001C, "KSC_ERR_NO_DRIVER", "KSRV_PUBLIC_NO_DRIVER", kNoStatus, "No port driver was found"},
    {Public, 0x1000001D, "KSC_ERR_PROTOCOL_DRIVER", "KSRV_PUBLIC_PROTOCOL_LINK", kNoStatus,
     "The link to the organizer failed"},
    {Public, 0x1000001E, "KSC_ERR_PROTOCOL", "KSRV_PUBLIC_PROTOCOL", kNoStatus,
     "Protocol failure (a damaged or unexpected packet)"},
    {Public, 0x10000020, "KSC_ERR_STATUS_81", "", 0x81, "The organizer reported status 0x81"},
    {Public, 0x10000021, "KSC_ERR_STATUS_82", "", 0x82, "The organizer reported status 0x82"},
    {Public, 0x10000022, "KSC_ERR_STATUS_83", "", 0x83, "The organizer reported status 0x83"},
    {Public, 0x10000023, "KSC_ERR_STATUS_84", "", 0x84, "The organizer reported status 0x84"},
    {Public, 0x10000024, "KSC_ERR_STATUS_86", "", 0x86, "The organizer reported status 0x86"},
    {Public, 0x10000026, "KSC_ERR_STATUS_A0", "", 0xA0, "The organizer reported status 0xA0"},
    {Public, 0x10000027, "KSC_ERR_STATUS_A5", "", 0xA5, "The organizer reported status 0xA5"},
    {Public, 0x10000028, "KSC_ERR_STATUS_A6", "", 0xA6, "The organizer reported status 0xA6"},
    {Public, 0x10000029, "KSC_ERR_STATUS_B0", "", 0xB0, "The organizer reported status 0xB0"},
    {Public, 0x1000002A, "KSC_ERR_STATUS_B1", "", 0xB1, "The organizer reported status 0xB1"},
    {Public, 0x1000002B, "KSC_ERR_STATUS_B2", "", 0xB2, "The organizer reported status 0xB2"},
    {Public, 0x1000002C, "KSC_ERR_STATUS_B3", "", 0xB3, "The organizer reported status 0xB3"},
    {Public, 0x10000203, "KSC_ERR_MALFORMED_PACKET", "KSRV_PUBLIC_PACKET", kNoStatus,
     "The organizer reported a malformed packet"},
    {Public, 0x10000204, "KSC_ERR_CHECKSUM", "KSRV_PUBLIC_CHECKSUM", kNoStatus,
     "The organizer reported a checksum error"},
    {Public, 0xFFFFFFFF, "KSC_ERR_DEAD_HANDLE", "", kNoStatus, "The handle is not an open connection"},
};

// The public code for anything the mapping does not know, and for an organizer status byte
// no row names.
inline constexpr uint32_t kUnknownLowerCode = 0x1000000A;
inline constexpr uint32_t kUnknownStatus = 0x10000005;

inline constexpr int kNoRow = -1;

// Lookups give row indexes, not pointers: compile-time checks compare them, and some
// compilers (with sanitizers on) cannot compare pointers into the table at compile time.

// The index of a code's row in a layer, or kNoRow.
constexpr int IndexOf(Layer layer, uint32_t code) {
    for (int i = 0; i < static_cast<int>(std::size(kLinkErrors)); ++i)
        if (kLinkErrors[i].layer == layer && kLinkErrors[i].code == code) return i;
    return kNoRow;
}

// The index of the row whose name or alias is `name`, or kNoRow.
constexpr int IndexOfName(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kLinkErrors)); ++i) {
        const LinkError& row = kLinkErrors[i];
        if (row.name == name || (!row.alias.empty() && row.alias == name)) return i;
    }
    return kNoRow;
}

// The row of a code in a layer, or null.
inline const LinkError* Find(Layer layer, uint32_t code) {
    const int i = IndexOf(layer, code);
    return i == kNoRow ? nullptr : &kLinkErrors[i];
}

// The public code of a driver or protocol code (a protocol port's error or the thread's last
// error after a driver or protocol call). 0 stays 0.
constexpr uint32_t PublicCode(uint32_t lowerCode) {
    if (lowerCode == 0) return 0;
    int i = IndexOf(Protocol, lowerCode);
    if (i == kNoRow) i = IndexOf(Driver, lowerCode);
    return i != kNoRow ? static_cast<uint32_t>(kLinkErrors[i].link) : kUnknownLowerCode;
}

// The public code of a status byte in an organizer's reply.
constexpr uint32_t PublicCodeForStatus(uint8_t status) {
    for (const LinkError& row : kLinkErrors)
        if (row.layer == Public && row.link == status) return row.code;
    return kUnknownStatus;
}

// One line of text for a code of a layer (public by default), for messages and logs; a
// code no row names gets "Unknown link error".
const char* Text(uint32_t code, Layer layer = Public);

}  // namespace linkerrors
