// Byte transfer over the bound driver: reads that honour a pending cancel, writes, and the
// small fixed sequences (start codes, preamble, cancel byte).
#include "internal.hpp"
#include "port_timeouts.hpp"
#include "platform/lasterror.hpp"

namespace {

// A cancel set by another thread is taken once, since the flag is exchanged to 0. It marks the
// state broken and breaks the driver, and the read then still goes ahead.
bool DriverRead(KSP_COMM* port, uint8_t* buffer, uint32_t wanted, uint32_t timeoutMs, uint32_t& count) {
    count = 0;
    if (ksrv::BreakFlag(port).exchange(0) != 0) {
        SetProtocolState(port, KSRV_STATE_BROKEN);
        port->pDriver->pfnBreak(port->hPort);
    }
    if (port->pDriver->pfnRead(port->hPort, buffer, wanted, wanted, &count, timeoutMs)) return true;
    // The port error becomes the thread's last error after the driver call. A count above `wanted`
    // is discarded as 0.
    port->dwError = PlatformGetLastError();
    if (count > wanted) count = 0;
    return false;
}

}  // namespace

namespace ksrv {

bool DriverWrite(KSP_COMM* port, const uint8_t* data, uint32_t length, uint32_t timeoutMs, uint32_t& count) {
    count = 0;
    if (port->pDriver->pfnWrite(port->hPort, data, length, &count, timeoutMs)) return true;
    port->dwError = PlatformGetLastError();
    if (count > length) count = 0;
    return false;
}

uint32_t ReadInto(KSP_COMM* port, uint8_t* buffer, uint32_t wanted, uint32_t& got) {
    // `got` goes in as the wanted count because KSRVReadData uses the length both ways.
    got = wanted;
    return KSRVReadData(port, buffer, &got);
}

}  // namespace ksrv

extern "C" {

SUITE_EXPORT uint32_t KSRVReadData(KSP_COMM* port, uint8_t* buffer, uint32_t* length) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || buffer == nullptr || length == nullptr || port->pDriver == nullptr) return 0;
        uint32_t wanted = *length;
        uint32_t got = 0;
        bool ok;
        // A read-condition error is retried at once. Any other failure, or success, ends the loop.
        do {
            ok = DriverRead(port, buffer, wanted, port->config.dwReadTimeout, got);
        } while (!ok && port->dwError == KSP_ERROR_READ_CONDITION);
        *length = got;
        if (ok && got == wanted) return 1;
        // A short read counts as a time-out. For example, wanted 2 and got 1 returns 0, sets
        // *length to 1 and sets the error to KSP_ERROR_TIMEOUT. Other driver errors are kept as
        // they are.
        if (ok || port->dwError == KSP_ERROR_TIMEOUT) port->dwError = KSP_ERROR_TIMEOUT;
        return 0;
    });
}

SUITE_EXPORT uint32_t RecvFromComm(KSP_COMM* port, uint8_t* buffer, uint32_t size, uint32_t wanted,
                                   uint32_t timeoutMs) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || buffer == nullptr || port->pDriver == nullptr) return 0;
        uint32_t count = 0;
        // Reads `wanted` bytes when it is nonzero and smaller than `size`, otherwise `size`. The
        // count is returned even when the read fails part way.
        DriverRead(port, buffer, wanted != 0 && wanted < size ? wanted : size, timeoutMs, count);
        return count;
    });
}

SUITE_EXPORT uint32_t SendToComm(KSP_COMM* port, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || data == nullptr || port->pDriver == nullptr) return 0;
        uint32_t count = 0;
        return ksrv::DriverWrite(port, data, length, timeoutMs, count) ? 1 : 0;
    });
}

SUITE_EXPORT uint32_t KSRVWriteData(KSP_COMM* port, const uint8_t* data, uint32_t length) {
    // A whole packet gets the 2000 ms packet write time-out.
    return ksrv::Guard(port, [&]() -> uint32_t { return SendToComm(port, data, length, kRvLink.packetWriteMs); });
}

SUITE_EXPORT uint32_t SendStartCode(KSP_COMM* port, uint8_t code) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        // The start code goes out as 00 followed by the code, bounded by the 200 ms step time-out.
        const uint8_t pair[2] = {0x00, code};
        return SendToComm(port, pair, sizeof pair, kRvLink.stepMs);
    });
}

SUITE_EXPORT uint32_t SendPreamble(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        const uint8_t zero = 0x00;
        return SendToComm(port, &zero, 1, kRvLink.stepMs);
    });
}

SUITE_EXPORT uint32_t SendBreak(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr) return 0;
        const uint8_t cancel = KSRV_LINK_CANCEL;
        // The cancel byte is written through SendData with a 100 ms read and a 1000 ms write
        // time-out. The port's own time-outs return when `breakTimeouts` leaves scope.
        const ksrv::ScopedPortTimeouts breakTimeouts(port, kRvLink.breakReadMs, kRvLink.breakWriteMs);
        return SendData(port, &cancel, 1);
    });
}

}  // extern "C"
