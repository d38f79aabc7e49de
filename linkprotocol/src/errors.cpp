// Error codes: the port's protocol error, the public code of a connection, and the tables
// that turn driver, port and organizer codes into public codes.
#include "internal.hpp"
#include "platform/lasterror.hpp"

namespace ksrv {

void FailRecord(KSC_COMM* record, uint32_t portCode) {
    if (record != nullptr && record->pPort != nullptr) record->pPort->dwError = portCode;
    KSPSetLastError(record, KSRVMapError(portCode));
}

}  // namespace ksrv

extern "C" {

SUITE_EXPORT uint32_t KSRVMapError(uint32_t code) {
    switch (code) {
    case 0: return 0;
    case 0x10000001: return KSRV_PUBLIC_CANCELLED;
    case 0x10000002: return KSRV_PUBLIC_TIMEOUT;
    case 0x10000003: return KSRV_PUBLIC_PROTOCOL_LINK;
    case 0x10000101: case 0x10000107: case 0x10000108: return KSRV_PUBLIC_NO_MEMORY;
    case 0x10000103: case 0x10000202: return KSRV_PUBLIC_PARAMETER;
    case 0x10000104: case 0x10000105: case 0x10000106: case 0x10000109: return KSRV_PUBLIC_PORT_FAILURE;
    case 0x1000010A: return KSRV_PUBLIC_LINE_ERROR;
    case 0x1000010C: return KSRV_PUBLIC_NO_PORT;
    case 0x1000010D: case 0x10000205: return KSRV_PUBLIC_PORT_BUSY;
    case 0x10000201: return KSRV_PUBLIC_NO_DRIVER;
    case 0x10000203: case 0x10000204: case 0x10000206: case 0x10000207: return KSRV_PUBLIC_PROTOCOL;
    default: return KSRV_PUBLIC_OTHER;
    }
}

SUITE_EXPORT void KSPSetLastError(KSC_COMM* record, uint32_t code) {
    if (record != nullptr) {
        record->dwLastError = code;
    } else {
        PlatformSetLastError(code);
    }
}

SUITE_EXPORT uint32_t KSPGetLastError(KSP_COMM* port) {
    if (port == nullptr) return PlatformGetLastError();
    if (!KSRVCheckPort(port)) return KSRV_DRIVER_BAD_HANDLE;
    return port->dwError;
}

SUITE_EXPORT uint32_t KSProtocolError(KSP_COMM* port) { return port == nullptr ? 0 : port->dwError; }

SUITE_EXPORT void KSRVSetLastError(KSC_COMM* record, uint32_t code) {
    KSPSetLastError(record, code);
    ksrv::Info().link.dwPublicSet = 1;
}

SUITE_EXPORT void KSRVSetProtcolError(KSP_COMM* port, uint32_t code, uint32_t map) {
    if (port == nullptr) return;
    port->dwError = code;
    ksrv::StateWord(port).store(0);
    KSC_COMM* current = ksrv::Info().pCurrent;
    if (map == 1 && current != nullptr) CnvDllLastError(current);
}

SUITE_EXPORT uint32_t CnvDllLastError(KSC_COMM* record) {
    if (record == nullptr) return 0;
    if (ksrv::Info().link.dwPublicSet) return record->dwLastError;
    uint32_t code = record->pPort != nullptr ? record->pPort->dwError : PlatformGetLastError();
    record->dwLastError = KSRVMapError(code);
    return record->dwLastError;
}

SUITE_EXPORT uint32_t CnvCommError(KSC_COMM* record, uint8_t status) {
    uint32_t code;
    switch (status) {
    case 0x80: code = 0x10000006; break;
    case 0x81: code = 0x10000020; break;
    case 0x82: code = 0x10000021; break;
    case 0x83: code = 0x10000022; break;
    case 0x84: code = 0x10000023; break;
    case 0x85: code = 0x10000008; break;
    case 0x86: code = 0x10000024; break;
    case 0x87: code = 0x10000015; break;
    case 0x90: code = 0x10000014; break;
    case 0xA0: code = 0x10000026; break;
    case 0xA1: code = 0x1000000D; break;
    case 0xA2: code = 0x1000000B; break;
    case 0xA3: code = 0x1000000C; break;
    case 0xA5: code = 0x10000027; break;
    case 0xA6: code = 0x10000028; break;
    case 0xA7: code = 0x1000000E; break;
    case 0xB0: code = 0x10000029; break;
    case 0xB1: code = 0x1000002A; break;
    case 0xB2: code = 0x1000002B; break;
    case 0xB3: code = 0x1000002C; break;
    case 0xB4: code = 0x10000010; break;
    case 0xB5: code = 0x10000011; break;
    case 0xE0: code = 0x10000009; break;
    case 0xE1: code = 0x10000004; break;
    default: code = 0x10000005; break;
    }
    KSRVSetLastError(record, code);
    return code;
}

}  // extern "C"
