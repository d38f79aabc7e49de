// Port and connection commands of the public API.
#include <cstring>
#include <memory>

#include "command_args.hpp"
#include "connection.hpp"
#include "drivers.hpp"
#include "exec.hpp"
#include "guard.hpp"
#include "ksc.h"
#include "platform/clock.hpp"
#include "platform/lasterror.hpp"
#include "rv_link_timings.hpp"
#include "shared_area.hpp"

namespace {

// The mode string and its terminator must fit in szMode, so any length equal to or above this is
// refused.
constexpr size_t kModeCapacity = sizeof(KSC_COMM::szMode);
constexpr int kReopenAttempts = 5;

// The deleter destroys the record's mutex before freeing it, so it may only own a record whose
// mutex was initialised.
struct KsrvFreeRecord {
    void operator()(KSC_COMM* record) const {
        pthread_mutex_destroy(&record->lock);
        KSRVFree(record);
    }
};

// The shared defaults every new connection starts with; word 8 (the callback) is kept.
void ApplyDefaults(KSP_CONFIG& config, KSC_COMM* record) {
    // Copies the shared timing and size settings into the port configuration.
    const KSRVINFO& info = ksc::Info();
    config.dwReserved = info.dwReserved;
    config.dwReadTimeout = info.dwReadTimeout;
    config.dwWriteTimeout = info.dwWriteTimeout;
    config.dwPacketSize = info.dwPacketSize;
    config.dwRetryCount = info.dwRetryCount;
    config.dwWord6 = info.dwWord6;
    // The port configuration carries the connection record as its context; KSCSetConfig sets it
    // again on every write.
    config.pContext = record;
    // The application word lives on the record rather than in the port configuration; KSCGetConfig
    // reads it back from here.
    record->dwAppWord = info.dwWord7;
}

// With no handle yet, the mapped error goes to the platform's last error.
KSCHANDLE FailOpen(uint32_t portCode) {
    PlatformSetLastError(KSRVMapError(portCode));
    return nullptr;
}

// Closes the connection's port and opens it again with the stored mode string, pausing
// between attempts as a port being released by the system needs.
KSP_COMM* ReopenPort(KSC_COMM* record) {
    // The first attempt waits reopenPauseMs, and each later one waits reopenRetryMs plus
    // reopenPauseMs, for at most five opens.
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        if (attempt > 0) platform::SleepMs(kRvLink.reopenRetryMs);
        platform::SleepMs(kRvLink.reopenPauseMs);
        if (KSP_COMM* port = KSPOpenPort(record->szMode)) return port;
    }
    return nullptr;
}

// Only a line error or a memory shortage reported by the port counts as worth another wait.
bool RetryableWaitFailure(KSP_COMM* port) {
    const uint32_t code = KSPGetLastError(port);
    return code == KSRV_DRIVER_LINE_ERROR || code == KSC_ERR_NO_MEMORY;
}

// Answers of the organizer to these commands are plain acceptances; the reply hook checks them.
uint32_t SimpleCommand(KSCHANDLE handle, uint16_t command) {
    ksc::Command cmd(handle);
    // When the handle is not live there is nothing to run, and 0 is returned.
    if (!cmd.Live()) return 0;
    KSRVClearRecvInfo();
    return KSRVExecCommand(cmd.Record(), command, 0, nullptr);
}

}  // namespace

extern "C" {

// Validates the mode and admits one connection at a time under the opening lock. It then allocates
// the record, opens the port, merges the shared defaults into the port configuration, and
// registers the record as current. On each failure path the record is freed by its owner and, once
// opened, the port is closed.
KSCHANDLE KSCOpenPort(const char* mode) {
    return ksc::Guard([&]() -> KSCHANDLE {
        if (!mode || std::strlen(mode) >= kModeCapacity) {
            PlatformSetLastError(KSC_ERR_INVALID_PARAM);
            return nullptr;
        }
        // The link state below a connection is process-wide: a second one would share it.
        const auto opening = ksc::LockOpening();
        if (ksc::IsOpen()) {
            PlatformSetLastError(KSC_ERR_PORT_BUSY);
            return nullptr;
        }
        std::unique_ptr<KSC_COMM, KsrvFreeRecord> record(static_cast<KSC_COMM*>(KSRVMalloc(sizeof(KSC_COMM))));
        if (!record) return FailOpen(KSP_ERROR_NO_MEMORY);
        if (pthread_mutex_init(&record->lock, nullptr) != 0) {
            // The mutex never came up, so the record is released from its owner and freed
            // directly, bypassing the mutex destroy.
            KSRVFree(record.release());
            return FailOpen(KSP_ERROR_NO_MEMORY);
        }
        // The length check above guarantees the string and its terminator fit.
        std::strcpy(record->szMode, mode);

        KSP_COMM* port = KSPOpenPort(mode);
        // The port layer's last error is mapped by FailOpen.
        if (!port) return FailOpen(PlatformGetLastError());
        KSP_CONFIG config{};
        // The configuration is read, the defaults applied and the result written back; either
        // failure ends the open.
        bool configured = GetConfig(port, &config) != 0;
        if (configured) {
            ApplyDefaults(config, record.get());
            configured = SetConfig(port, &config) != 0;
        }
        if (!configured) {
            // The error is read before the close so the close cannot overwrite it.
            const uint32_t code = KSPGetLastError(port);
            KSPClosePort(port);
            return FailOpen(code);
        }
        record->pPort = port;
        ksc::SetCurrent(record.get());
        return record.release();
    });
}

// Detaches and closes the port under the connection lock, then frees the record. The inner block
// ends the lock before the free because the lock's mutex lives inside the record.
uint32_t KSCClosePort(KSCHANDLE handle) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        if (!ksc::TestHandle(handle)) return 0;
        uint32_t result = 0;
        {
            ksc::ConnectionLock lock(handle);
            handle->dwLastError = 0;
            KSP_COMM* port = ksc::Port(handle);
            ksc::ReplacePort(handle, nullptr);
            ksc::SetCurrent(nullptr);
            if (port) {
                result = KSPClosePort(port);
                if (!result) handle->dwLastError = KSRVMapError(PlatformGetLastError());
            } else {
                result = 1;  // a failed reopen already closed it
            }
        }
        // The error is copied out before the record is freed and is passed on through the
        // platform's last error.
        const uint32_t lastError = handle->dwLastError;
        std::unique_ptr<KSC_COMM, KsrvFreeRecord> record(handle);
        // Destroys the record's mutex and frees it; the handle is invalid from here.
        record.reset();
        PlatformSetLastError(lastError);
        return result;
    });
}

// Reports the port configuration under the public field names, with the application word taken
// from the record.
uint32_t KSCGetConfig(KSCHANDLE handle, KSCCONF* config) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        if (!config) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_PARAM);
        KSP_COMM* port = cmd.PortOrNull();
        if (!port) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_HANDLE);
        // Zeroed first so fields with no source read as 0.
        std::memset(config, 0, sizeof *config);
        config->dwSize = KSC_CONF_SIZE;
        config->dwApplication = cmd.Record()->dwAppWord;
        KSP_CONFIG portConfig{};
        if (!KSPGetConfig(port, &portConfig)) return ksc::FailFromPort(cmd.Record(), port);
        config->dwReserved1 = portConfig.dwReserved;
        config->dwReadTimeout = portConfig.dwReadTimeout;
        config->dwWriteTimeout = portConfig.dwWriteTimeout;
        config->dwPacketSize = portConfig.dwPacketSize;
        config->dwRetryCount = portConfig.dwRetryCount;
        config->dwReserved6 = portConfig.dwWord6;
        config->lpfnProgress = portConfig.pfnNotify;
        return 1;
    });
}

// A read-modify-write, so port settings with no public field keep their values. The application
// word is stored before the port calls and stays changed even if they fail.
uint32_t KSCSetConfig(KSCHANDLE handle, const KSCCONF* config) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        if (!config) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_PARAM);
        KSP_COMM* port = cmd.PortOrNull();
        if (!port) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_HANDLE);
        cmd.Record()->dwAppWord = config->dwApplication;
        KSP_CONFIG portConfig{};
        if (!KSPGetConfig(port, &portConfig)) return ksc::FailFromPort(cmd.Record(), port);
        portConfig.dwReserved = config->dwReserved1;
        portConfig.dwReadTimeout = config->dwReadTimeout;
        portConfig.dwWriteTimeout = config->dwWriteTimeout;
        portConfig.dwPacketSize = config->dwPacketSize;
        portConfig.dwRetryCount = config->dwRetryCount;
        portConfig.dwWord6 = config->dwReserved6;
        portConfig.pfnNotify = config->lpfnProgress;
        portConfig.pContext = cmd.Record();
        if (!KSPSetConfig(port, &portConfig)) return ksc::FailFromPort(cmd.Record(), port);
        return 1;
    });
}

// Asks the organizer to change speed while the line still runs at the old rate, then switches the
// local port. It waits baudSettleMs and reinitialises the port. Switching locally first would send
// the command at a speed the organizer is not using.
uint32_t KSCSetBaudRate(KSCHANDLE handle, uint32_t rate) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        KSRVClearRecvInfo();
        if (!KSRVExecCommand(record, KSRV_CMD_SET_BAUD, 0, nullptr)) return 0;
        KSP_COMM* port = cmd.PortOrNull();
        if (!port) return ksc::Fail(record, KSC_ERR_INVALID_HANDLE);
        if (!KSPSetBaudRate(port, rate)) return ksc::FailFromPort(record, port);
        platform::SleepMs(kRvLink.baudSettleMs);
        if (!KSPPortInitialize(port)) return ksc::FailFromPort(record, port);
        return 1;
    });
}

// Closes and reopens the port, restores the saved configuration and the last baud rate, then runs
// the wait command with the write time-out set to the caller's time. A retryable failure starts
// the wait again within the remaining time.
uint32_t KSCWaitConnection(KSCHANDLE handle, uint32_t timeoutMs, KSCCONNECTINFO* info) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        KSP_COMM* port = cmd.PortOrNull();
        if (!port) return ksc::Fail(record, KSC_ERR_INVALID_HANDLE);
        // Any break pending from before this call is taken and dropped.
        ksc::TakePendingBreak();

        KSP_CONFIG saved{};
        if (!KSPGetConfig(port, &saved)) return ksc::FailFromPort(record, port);
        // The record points at no port while it is closed and reopened.
        ksc::ReplacePort(record, nullptr);
        KSPClosePort(port);
        port = ReopenPort(record);
        // When every reopen attempt fails, the error is reported as port busy.
        if (!port) return ksc::Fail(record, KSC_ERR_PORT_BUSY);
        ksc::ReplacePort(record, port);

        KSP_CONFIG config{};
        // A zero last baud keeps the rate from the saved configuration.
        const uint32_t lastBaud = ksc::Info().dwLastBaud;
        if (!KSPSetConfig(port, &saved) || (lastBaud && !KSPSetBaudRate(port, lastBaud)) || !KSPPortInitialize(port) ||
            !KSPGetConfig(port, &config))
            return ksc::FailFromPort(record, port);
        // A cancel that came while there was no port to cancel on.
        if (ksc::TakePendingBreak()) return ksc::Fail(record, KSC_ERR_CANCELLED);

        // Kept so the original write time-out can be put back at the end.
        const uint32_t writeTimeout = config.dwWriteTimeout;
        config.dwWriteTimeout = timeoutMs;
        if (!KSPSetConfig(port, &config)) return ksc::FailFromPort(record, port);

        // A line error or a resource shortage starts the wait again, within the caller's time.
        const uint32_t start = platform::TickMs();
        uint32_t ok = 0;
        for (;;) {
            KSRVClearRecvInfo();
            ok = KSRVExecCommand(record, KSRV_CMD_WAIT_CONNECTION, 0, nullptr);
            // Success or a failure that is not retryable ends the loop.
            if (ok || !RetryableWaitFailure(port)) break;
            // Unsigned subtraction survives a tick wrap. For example, a start of 0xFFFFFF00 and a
            // now of 0x100 give an elapsed time of 0x200.
            const uint32_t elapsed = platform::TickMs() - start;
            if (timeoutMs != KSRV_INFINITE && elapsed >= timeoutMs) break;
            // The next try gets only the time left. With a time-out of 5000 and 1200 ms elapsed,
            // the write time-out becomes 3800.
            config.dwWriteTimeout = timeoutMs == KSRV_INFINITE ? timeoutMs : timeoutMs - elapsed;
            KSPSetConfig(port, &config);
        }

        // The write time-out goes back whatever the outcome; a packet size the port would refuse
        // is not taken, so that this write cannot fail and leave the wait time-out in place.
        if (ok && info && info->dwPacketSize > 3) config.dwPacketSize = info->dwPacketSize;
        // The original write time-out goes back on the port.
        config.dwWriteTimeout = writeTimeout;
        // The restoring write may change the record's error, so the wait's own error is saved
        // around it.
        const uint32_t lastError = record->dwLastError;
        KSPSetConfig(port, &config);
        record->dwLastError = lastError;
        return ok;
    });
}

// The two trailing arguments are ignored.
uint32_t KSCCloseConnection(KSCHANDLE handle, uint32_t, const char*) {
    return ksc::Guard(handle, [&]() -> uint32_t { return SimpleCommand(handle, KSRV_CMD_CLOSE); });
}

uint32_t KSCBreak(KSCHANDLE handle) {
    // Runs beside a command on another thread: an escape here must not touch the connection.
    return ksc::Guard([&]() -> uint32_t { return ksc::BreakConnection(handle); });
}

uint32_t KSCGetLastError(KSCHANDLE handle) {
    // A failure to read the last error must not look like "no error".
    return ksc::Guard(
        [&]() -> uint32_t {
            // A null handle reads the platform's last error, and a handle that is no longer live
            // reads KSC_ERR_DEAD_HANDLE.
            if (!handle) return PlatformGetLastError();
            if (!ksc::IsLive(handle)) return KSC_ERR_DEAD_HANDLE;
            return handle->dwLastError;
        },
        KSC_ERR_FAILED);
}

void KSCSetLastError(KSCHANDLE handle, uint32_t code) {
    ksc::Guard(handle, [&] {
        if (!handle) {
            PlatformSetLastError(code);
            return;
        }
        // Setting an error on a handle that is not live is silently dropped.
        if (ksc::IsLive(handle)) handle->dwLastError = code;
    });
}

uint32_t KSCGetVersion(void) {
    return ksc::Guard([&]() -> uint32_t { return 1; });
}

uint32_t KSCGetDriverCount(void) {
    // The fallback 0xFFFFFFFF keeps a failure from reading as zero drivers.
    return ksc::Guard([&]() -> uint32_t { return KSPGetDriverCount(); }, 0xFFFFFFFFu);
}

uint32_t KSCGetSystemInfo(KSCHANDLE handle, KSCSYSINFO* info) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        if (!info) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_PARAM);
        KSRVClearRecvInfo();
        // The reply hook writes the organizer's data into this structure through KeepSystemInfo.
        ksc::RunningArgs().systemInfo = info;
        return KSRVExecCommand(cmd.Record(), KSRV_CMD_SYSTEM_INFO, 0, nullptr);
    });
}

uint32_t KSCUnlockTerm(KSCHANDLE handle, const char* code, uint32_t length) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        // A code longer than 7 characters is refused with KSC_ERR_INVALID_HANDLE; a null code is
        // allowed only with length 0.
        if (length > 7) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_HANDLE);
        if (!code && length) return ksc::Fail(cmd.Record(), KSC_ERR_INVALID_PARAM);
        KSRVClearRecvInfo();
        // The caller's pointer and length are placed in the shared parameters that the command
        // uses.
        ksc::Info().params.pParam = const_cast<char*>(code);
        ksc::Info().params.dwSize = length;
        return KSRVExecCommand(cmd.Record(), KSRV_CMD_UNLOCK, 0, nullptr);
    });
}

}  // extern "C"
