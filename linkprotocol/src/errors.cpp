// Error codes: the port's protocol error, the public code of a connection, and the mapping
// of driver, port and organizer codes to public codes (read from the link error table).
#include "event.hpp"
#include "internal.hpp"
#include "linkerrors/table.hpp"
#include "platform/lasterror.hpp"

namespace ksrv {

void FailRecord(KSC_COMM* record, uint32_t portCode) {
    if (record != nullptr && record->pPort != nullptr) record->pPort->dwError = portCode;
    KSPSetLastError(record, KSRVMapError(portCode));
}

namespace {
// After an escape the port is idle: no exchange step and no packet write is under way, so a
// cancel never waits for a write that will not end.
void LeaveIdle(KSP_COMM* port, uint32_t code) noexcept {
    if (!KSRVCheckPort(port)) return;
    KSRVSetProtcolError(port, code, 0);
    WriteIdle(port).Set();
}
}  // namespace

void NoteEscape(KSP_COMM* port, uint32_t code) noexcept {
    PlatformSetLastError(code);
    LeaveIdle(port, code);
}

void NoteEscape(KSC_COMM* record, uint32_t code) noexcept {
    PlatformSetLastError(code);
    if (record == nullptr) return;
    LeaveIdle(record->pPort, code);
    record->dwLastError = KSRVMapError(code);
}

}  // namespace ksrv

extern "C" {

SUITE_EXPORT uint32_t KSRVMapError(uint32_t code) {
    return ksrv::Guard([&]() -> uint32_t { return linkerrors::PublicCode(code); });
}

SUITE_EXPORT void KSPSetLastError(KSC_COMM* record, uint32_t code) {
    ksrv::Guard(record, [&] {
        if (record != nullptr) {
            record->dwLastError = code;
        } else {
            PlatformSetLastError(code);
        }
    });
}

SUITE_EXPORT uint32_t KSPGetLastError(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr) return PlatformGetLastError();
        if (!KSRVCheckPort(port)) return KSRV_DRIVER_BAD_HANDLE;
        return port->dwError;
    });
}

SUITE_EXPORT uint32_t KSProtocolError(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t { return port == nullptr ? 0 : port->dwError; });
}

SUITE_EXPORT void KSRVSetLastError(KSC_COMM* record, uint32_t code) {
    ksrv::Guard(record, [&] {
        KSPSetLastError(record, code);
        ksrv::Info().link.dwPublicSet = 1;
    });
}

SUITE_EXPORT void KSRVSetProtcolError(KSP_COMM* port, uint32_t code, uint32_t map) {
    ksrv::Guard([&] {
        if (port == nullptr) return;
        port->dwError = code;
        ksrv::StateWord(port).store(0);
        KSC_COMM* current = ksrv::Info().pCurrent;
        if (map == 1 && current != nullptr) CnvDllLastError(current);
    });
}

SUITE_EXPORT uint32_t CnvDllLastError(KSC_COMM* record) {
    return ksrv::Guard(record, [&]() -> uint32_t {
        if (record == nullptr) return 0;
        if (ksrv::Info().link.dwPublicSet) return record->dwLastError;
        uint32_t code = record->pPort != nullptr ? record->pPort->dwError : PlatformGetLastError();
        record->dwLastError = KSRVMapError(code);
        return record->dwLastError;
    });
}

SUITE_EXPORT uint32_t CnvCommError(KSC_COMM* record, uint8_t status) {
    return ksrv::Guard(record, [&]() -> uint32_t {
        const uint32_t code = linkerrors::PublicCodeForStatus(status);
        KSRVSetLastError(record, code);
        return code;
    });
}

}  // extern "C"
