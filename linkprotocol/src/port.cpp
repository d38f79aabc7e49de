// Protocol ports: creation, the bound driver, configuration, and cancel.
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "event.hpp"
#include "internal.hpp"
#include "platform/lasterror.hpp"
#include "platform/text.hpp"

namespace {

constexpr uint32_t kInitialWorkSize = 4101;
// Used only while no baud rate has been set in this process (dwLastBaud is 0).
constexpr uint32_t kDefaultBaud = 19200;

// The ports that may be used: the process's live-handle table.
std::mutex g_portsMutex;
// Every access goes through g_portsMutex. The members are the pointers registered by Init and not
// yet freed.
std::set<KSP_COMM*>& LivePorts() {
    static std::set<KSP_COMM*> ports;
    return ports;
}

// A port is idle only when both bytes of the state word, the protocol state and the line state,
// are zero.
bool Idle(KSP_COMM* port) {
    return ksrv::StateWord(port).load() == 0;
}

// Refuses a change while an exchange runs.
bool RefuseWhileBusy(KSP_COMM* port) {
    // A refusal leaves KSP_ERROR_BUSY in the port's dwError.
    if (Idle(port)) return false;
    port->dwError = KSP_ERROR_BUSY;
    return true;
}

// The events are raw pointers owned by the port, and wrapping them in unique_ptr deletes them.
// Unregistering before the final free keeps KSRVCheckPort from accepting the freed pointer.
void FreePort(KSP_COMM* port) {
    std::unique_ptr<ksrv::Event>(static_cast<ksrv::Event*>(port->hWriteIdle)).reset();
    std::unique_ptr<ksrv::Event>(static_cast<ksrv::Event*>(port->hRunning)).reset();
    KSRVFree(port->pWork);
    KSRVFree(port->pszLogPath);
    ksrv::UnregisterPort(port);
    KSRVFree(port);
}

}  // namespace

namespace ksrv {

void RegisterPort(KSP_COMM* port) {
    std::lock_guard<std::mutex> lock(g_portsMutex);
    LivePorts().insert(port);
}

void UnregisterPort(KSP_COMM* port) {
    std::lock_guard<std::mutex> lock(g_portsMutex);
    LivePorts().erase(port);
}

}  // namespace ksrv

extern "C" {

// Tests membership in the live table without reading the port, so a freed or foreign pointer gives
// 0.
SUITE_EXPORT uint32_t KSRVCheckPort(KSP_COMM* port) {
    return ksrv::Guard([&]() -> uint32_t {
        if (port == nullptr) return 0;
        std::lock_guard<std::mutex> lock(g_portsMutex);
        return LivePorts().count(port) != 0 ? 1 : 0;
    });
}

// Sets the defaults: infinite timeouts, 4096-byte packets and 10 retries. The events are released
// into the port only after both allocations succeed, so on the early returns the unique_ptrs still
// delete them.
SUITE_EXPORT KSP_COMM* Init(void) {
    return ksrv::Guard([&]() -> KSP_COMM* {
        // The events first: creating them may throw, and nothing is to be freed yet then.
        auto writeIdle = std::make_unique<ksrv::Event>(true, true);
        auto running = std::make_unique<ksrv::Event>(true, false);
        auto* port = static_cast<KSP_COMM*>(KSRVMalloc(sizeof(KSP_COMM)));
        if (port == nullptr) return nullptr;
        port->pWork = static_cast<uint8_t*>(KSRVMalloc(kInitialWorkSize));
        if (port->pWork == nullptr) {
            KSRVFree(port);
            PlatformSetLastError(KSP_ERROR_NO_MEMORY);
            return nullptr;
        }
        port->dwWorkSize = kInitialWorkSize;
        port->config.dwSize = KSP_CONFIG_SIZE;
        port->config.dwReadTimeout = KSRV_INFINITE;
        port->config.dwWriteTimeout = KSRV_INFINITE;
        port->config.dwPacketSize = 4096;
        port->config.dwRetryCount = 10;
        port->config.dwWord6 = 200;
        port->hWriteIdle = writeIdle.release();
        port->hRunning = running.release();
        port->dwTotal = 0xFFFFFFFF;
        // Inserting into the set may throw. The port, events included, is freed before the
        // exception reaches the guard.
        try {
            ksrv::RegisterPort(port);
        } catch (...) {
            FreePort(port);  // the guard reports the failure
            throw;
        }
        return port;
    });
}

SUITE_EXPORT KSP_DRIVER* FindDescriptor(const char* mode) {
    return ksrv::Guard([&]() -> KSP_DRIVER* {
        if (mode == nullptr) return nullptr;
        const KSP_LIST_DRIVER& list = ksrv::Info().drivers;
        std::string_view text(mode);
        // The first driver in list order whose descriptor is a case-insensitive prefix of mode
        // wins; for example, the descriptor "COM" matches "com3". Entries with no descriptor are
        // skipped, and no match gives nullptr.
        for (uint32_t i = 0; i < list.dwCount && list.ppDrivers != nullptr; ++i) {
            KSP_DRIVER* driver = list.ppDrivers[i];
            if (driver == nullptr || driver->pszDescriptor == nullptr) continue;
            std::string_view descriptor(driver->pszDescriptor);
            if (text.size() >= descriptor.size() &&
                platform::EqualsNoCaseAnsi(text.substr(0, descriptor.size()), descriptor)) {
                return driver;
            }
        }
        return nullptr;
    });
}

// The steps run in order: allocate, find the driver, open it, then set the baud rate. Any failure
// closes the port and then sets the error again, since closing may replace it. Only a fully opened
// port gets a log file.
SUITE_EXPORT KSP_COMM* KSRVOpenPort(const char* mode) {
    return ksrv::Guard([&]() -> KSP_COMM* {
        KSP_COMM* port = Init();
        if (port == nullptr) {
            PlatformSetLastError(KSP_ERROR_NO_MEMORY);
            return nullptr;
        }
        uint32_t failure = 0;
        port->pDriver = FindDescriptor(mode);
        if (port->pDriver == nullptr) {
            failure = KSP_ERROR_PARAMETER;
        } else {
            port->hPort = port->pDriver->pfnOpen(mode);
            if (port->hPort == nullptr) {
                failure = PlatformGetLastError();
            } else {
                // dwLastBaud is shared, so a new port starts at the rate last set by
                // KSRVSetBaudRate on any port.
                uint32_t baud = ksrv::Info().dwLastBaud != 0 ? ksrv::Info().dwLastBaud : kDefaultBaud;
                if (!port->pDriver->pfnSetBaudRate(port->hPort, baud)) failure = PlatformGetLastError();
            }
        }
        if (failure != 0) {
            KSRVClosePort(port);
            PlatformSetLastError(failure);
            return nullptr;
        }
        // A new line has nothing read ahead yet.
        ksrv::Info().link.dwPreRead = 0;
        CreateLogFile(port);
        return port;
    });
}

SUITE_EXPORT uint32_t KSRVClosePort(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        // Unknown handles are rejected before any field is read.
        if (!KSRVCheckPort(port)) {
            PlatformSetLastError(KSRV_DRIVER_BAD_HANDLE);
            return 0;
        }
        // Cancels a running exchange before the driver closes.
        KSRVBreakComm(port);
        uint32_t result = 1;
        if (port->hPort != nullptr && port->pDriver != nullptr) {
            result = port->pDriver->pfnClose(port->hPort);
            // Even a failed driver close frees the port, and its error is kept across FreePort.
            // The handle is invalid afterwards either way.
            if (!result) {
                uint32_t failure = PlatformGetLastError();
                FreePort(port);
                PlatformSetLastError(failure);
                return 0;
            }
        }
        FreePort(port);
        return result;
    });
}

SUITE_EXPORT uint32_t KSRVSetBaudRate(KSP_COMM* port, uint32_t baud) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr || RefuseWhileBusy(port)) return 0;
        // The rate is recorded before the driver call, so even a failed change sets the rate that
        // later opened ports use.
        ksrv::Info().dwLastBaud = baud;
        if (!port->pDriver->pfnSetBaudRate(port->hPort, baud)) {
            port->dwError = PlatformGetLastError();
            return 0;
        }
        port->dwQueue = 0;
        return 1;
    });
}

SUITE_EXPORT uint32_t PortInitialize(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr || port->pDriver == nullptr || RefuseWhileBusy(port)) return 0;
        if (!port->pDriver->pfnPortInitialize(port->hPort)) {
            port->dwError = PlatformGetLastError();
            return 0;
        }
        port->dwQueue = 0;
        return 1;
    });
}

SUITE_EXPORT uint32_t ClearQue(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        // Unlike the setters above, this is not refused while an exchange runs.
        if (port == nullptr || port->pDriver == nullptr) return 0;
        port->dwQueue = 0;
        // Bytes already taken from the line belong to the input being discarded: kept, they
        // would open the next exchange's first packet.
        ksrv::Info().link.dwPreRead = 0;
        return port->pDriver->pfnCleanup(port->hPort) ? 1 : 0;
    });
}

SUITE_EXPORT uint32_t SetConfig(KSP_COMM* port, const KSP_CONFIG* config) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr) return 0;
        if (config == nullptr) {
            port->dwError = KSP_ERROR_PARAMETER;
            return 0;
        }
        if (RefuseWhileBusy(port)) return 0;
        // A packet size of 3 or less is refused. On a failed reallocation the old buffer and the
        // old configuration stay.
        if (config->dwPacketSize <= 3) {
            port->dwError = KSP_ERROR_PARAMETER;
            return 0;
        }
        if (config->dwPacketSize != port->dwWorkSize) {
            auto* work = static_cast<uint8_t*>(KSRVRealloc(port->pWork, config->dwPacketSize));
            if (work == nullptr) {
                port->dwError = KSP_ERROR_NO_MEMORY;
                return 0;
            }
            port->pWork = work;
            port->dwWorkSize = config->dwPacketSize;
        }
        // The whole structure is copied, then dwSize is forced and a retry count of 0 is raised to
        // 1.
        port->config = *config;
        port->config.dwSize = KSP_CONFIG_SIZE;
        if (port->config.dwRetryCount == 0) port->config.dwRetryCount = 1;
        return 1;
    });
}

SUITE_EXPORT uint32_t GetConfig(KSP_COMM* port, KSP_CONFIG* config) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        if (port == nullptr) return 0;
        if (config == nullptr) {
            port->dwError = KSP_ERROR_PARAMETER;
            return 0;
        }
        *config = port->config;
        return 1;
    });
}

SUITE_EXPORT uint32_t GetProtocolState(KSP_COMM* port) {
    // The state word holds the protocol state in bits 8-15 and the line state in bits 0-7; each
    // setter masks so that the other byte is kept.
    return ksrv::Guard(port, [&]() -> uint32_t { return ksrv::StateWord(port).load() & 0xFF00u; });
}

SUITE_EXPORT void SetProtocolState(KSP_COMM* port, uint32_t state) {
    ksrv::Guard(port, [&] {
        auto word = ksrv::StateWord(port);
        word.store((word.load() & ~0xFF00u) | (state & 0xFF00u));
    });
}

SUITE_EXPORT uint32_t GetPclCommState(KSP_COMM* port) {
    return ksrv::Guard(port, [&]() -> uint32_t { return ksrv::StateWord(port).load() & 0xFFu; });
}

SUITE_EXPORT void SetPclCommState(KSP_COMM* port, uint32_t state) {
    ksrv::Guard(port, [&] {
        auto word = ksrv::StateWord(port);
        word.store((word.load() & ~0xFFu) | (state & 0xFFu));
    });
}

SUITE_EXPORT void NotifyState(KSP_COMM* port, uint32_t value) {
    ksrv::Guard(port, [&] {
        if (port != nullptr && port->config.pfnNotify != nullptr) {
            port->config.pfnNotify(port->config.pContext, port->dwTotal, port->dwSent, value);
        }
    });
}

// Runs on the cancelling thread: touches only the break flag, the two events and the
// driver's break, and waits for a packet write in progress to finish rather than cut it.
SUITE_EXPORT uint32_t KSRVBreakComm(KSP_COMM* port) {
    // Runs beside an exchange on another thread: an escape here must not touch the port.
    return ksrv::Guard([&]() -> uint32_t {
        if (!KSRVCheckPort(port) || port->pDriver == nullptr) return 0;
        if (!ksrv::Running(port).TryWait()) return 0;
        // When the exchange is already broken, only the driver break is repeated.
        if (GetProtocolState(port) == KSRV_STATE_BROKEN) {
            port->pDriver->pfnBreak(port->hPort);
            return 1;
        }
        // The flag is set before the line state is read. A handshake is cut by the driver break.
        // During a write, the loop waits for the write-idle event and checks again. In any other
        // state, the flag alone is left for the exchange to see.
        ksrv::BreakFlag(port).store(1);
        for (;;) {
            switch (GetPclCommState(port)) {
                case KSRV_LINE_HANDSHAKE:
                    port->pDriver->pfnBreak(port->hPort);
                    return 1;
                case KSRV_LINE_WRITING:
                    ksrv::WriteIdle(port).Wait();
                    break;
                default:
                    return 1;
            }
        }
    });
}

}  // extern "C"
