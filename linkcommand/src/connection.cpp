// The open connection of this process: handle tests, its port under the cancel guard, last errors, the command frame.
#include "connection.hpp"

#include <atomic>

#include "drivers.hpp"
#include "guard.hpp"
#include "platform/lasterror.hpp"
#include "shared_area.hpp"

namespace ksc {
namespace {

// Guards the current connection and its port pointer against a concurrent KSCBreak. The
// connection is also recorded in the shared area, but the protocol library writes that copy
// during exchanges, so handle tests on other threads read this one.
std::mutex g_portGuard;
KSC_COMM* g_current = nullptr;
// A cancel that found no port: the connection was between closing and reopening it.
std::atomic<bool> g_pendingBreak{false};
std::mutex g_openGuard;

}  // namespace

std::unique_lock<std::mutex> LockOpening() {
    return std::unique_lock(g_openGuard);
}

bool IsLive(const KSC_COMM* record) {
    std::lock_guard guard(g_portGuard);
    return record && record == g_current;
}

bool IsOpen() {
    std::lock_guard guard(g_portGuard);
    return g_current != nullptr;
}

void SetCurrent(KSC_COMM* record) {
    std::lock_guard guard(g_portGuard);
    g_current = record;
    Info().pCurrent = record;
}

KSP_COMM* Port(const KSC_COMM* record) {
    std::lock_guard guard(g_portGuard);
    return record ? record->pPort : nullptr;
}

void ReplacePort(KSC_COMM* record, KSP_COMM* port) {
    std::lock_guard guard(g_portGuard);
    record->pPort = port;
}

uint32_t BreakConnection(KSC_COMM* record) {
    std::lock_guard guard(g_portGuard);
    if (!record || record != g_current) {
        PlatformSetLastError(KSC_ERR_INVALID_HANDLE);
        return 0;
    }
    if (!record->pPort) {
        g_pendingBreak = true;
        return 1;
    }
    if (KSPBreakComm(record->pPort)) return 1;
    // Nothing to cancel: the port's error goes into the record, unless a command running on
    // another thread owns the record and the port; then both are left alone.
    if (pthread_mutex_trylock(&record->lock) == 0) {
        record->dwLastError = KSRVMapError(KSPGetLastError(record->pPort));
        pthread_mutex_unlock(&record->lock);
    }
    return 0;
}

bool TakePendingBreak() {
    return g_pendingBreak.exchange(false);
}

uint32_t Fail(KSC_COMM* record, uint32_t publicCode) {
    KSRVSetLastError(record, publicCode);
    return 0;
}

uint32_t FailFromPort(KSC_COMM* record, KSP_COMM* port) {
    const uint32_t code = port ? KSPGetLastError(port) : PlatformGetLastError();
    KSRVSetLastError(record, KSRVMapError(code));
    return 0;
}

void NoteEscape(KSC_COMM* record, uint32_t publicCode) noexcept {
    if (IsLive(record)) {
        // The command's lock was released while the exception unwound; the port may have
        // been left in the middle of an exchange, so it is made idle again.
        const uint32_t portCode =
            publicCode == kPublicEscape.outOfMemory ? kProtocolEscape.outOfMemory : kProtocolEscape.internal;
        if (KSRVCheckPort(record->pPort)) KSRVSetProtcolError(record->pPort, portCode, 0);
        KSRVSetLastError(record, publicCode);
    } else {
        PlatformSetLastError(publicCode);
    }
}

void NotePortEscape(KSP_COMM* port, uint32_t protocolCode) noexcept {
    PlatformSetLastError(protocolCode);
    if (KSRVCheckPort(port)) KSRVSetProtcolError(port, protocolCode, 0);
}

bool TestHandle(KSCHANDLE handle) {
    if (IsLive(handle)) return true;
    PlatformSetLastError(KSC_ERR_INVALID_HANDLE);
    return false;
}

Command::Command(KSCHANDLE handle) {
    if (!TestHandle(handle)) return;
    record_ = handle;
    pthread_mutex_lock(&record_->lock);
    record_->dwLastError = 0;
}

Command::~Command() {
    if (record_) pthread_mutex_unlock(&record_->lock);
}

}  // namespace ksc
