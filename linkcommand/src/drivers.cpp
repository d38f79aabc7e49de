// Driver plug-ins: found beside this library by file pattern, bound by entry name, and the KSP forwarding entries.
#include "drivers.hpp"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "guard.hpp"
#include "platform/dynlib.hpp"
#include "platform/lasterror.hpp"
#include "shared_area.hpp"
#include "wildcard.hpp"

namespace {

// When the list is full, AddDriver widens ppDrivers by this many slots at a time; a list with
// capacity 10 and count 10 grows to 20, and slots 10 to 19 start null.
constexpr uint32_t kGrowBy = 10;

// Binds one entry point by name; false when the library lacks it.
template <typename Fn>
bool Bind(const platform::SharedLibrary& library, const char* name, Fn& entry) {
    // The symbol comes back as an untyped address and is cast to the entry's own function pointer
    // type; a null result means the library does not export that name.
    entry = reinterpret_cast<Fn>(library.Symbol(name));
    return entry != nullptr;
}

}  // namespace

extern "C" {

// Only a library that exports all eleven names becomes a driver. A null path, a failed load, a
// missing name or a failed allocation all return null, and the unique_ptr unloads the library on
// each of those early returns.
KSP_DRIVER* CreateDriver(const char* path) {
    return ksc::GuardPort([&]() -> KSP_DRIVER* {
        if (!path) return nullptr;
        auto library = std::make_unique<platform::SharedLibrary>();
        if (!library->Load(path)) return nullptr;

        auto* driver = static_cast<KSP_DRIVER*>(KSRVMalloc(sizeof(KSP_DRIVER)));
        if (!driver) return nullptr;
        PFN_KSDDescriptor descriptor = nullptr;
        // The && chain stops at the first missing name, so some entry fields may be left unset;
        // the whole block is freed in that case.
        const bool complete =
            Bind(*library, "KSDOpen", driver->pfnOpen) && Bind(*library, "KSDSetBaudRate", driver->pfnSetBaudRate) &&
            Bind(*library, "KSDCleanup", driver->pfnCleanup) &&
            Bind(*library, "KSDPortInitialize", driver->pfnPortInitialize) &&
            Bind(*library, "KSDClose", driver->pfnClose) && Bind(*library, "KSDBreak", driver->pfnBreak) &&
            Bind(*library, "KSDRead", driver->pfnRead) && Bind(*library, "KSDWrite", driver->pfnWrite) &&
            Bind(*library, "KSDConfig", driver->pfnConfig) &&
            Bind(*library, "KSDInformation", driver->pfnInformation) && Bind(*library, "KSDDescriptor", descriptor);
        if (!complete) {
            // The suite's own libraries match the file pattern too; they are skipped here.
            KSRVFree(driver);
            return nullptr;
        }
        // The descriptor is called twice: first with no buffer to learn the text length, then to
        // fill a block one byte longer, which is terminated here; a length of 12 gives a 13-byte
        // block with text[12] set to zero.
        const uint32_t length = descriptor(nullptr, 0);
        auto* text = static_cast<char*>(KSRVMalloc(length + 1));
        if (!text) {
            KSRVFree(driver);
            return nullptr;
        }
        descriptor(text, length);
        text[length] = '\0';
        driver->pszDescriptor = text;
        // The driver record now owns the loaded library; RemoveDriver puts it back into a
        // unique_ptr so that it is unloaded there.
        driver->hLibrary = library.release();
        return driver;
    });
}

void RemoveDriver(KSP_DRIVER* driver) {
    ksc::GuardPort([&] {
        if (!driver) return;
        KSRVFree(driver->pszDescriptor);
        std::unique_ptr<platform::SharedLibrary> library(static_cast<platform::SharedLibrary*>(driver->hLibrary));
        library.reset();
        KSRVFree(driver);
    });
}

// Leaves the list with no drivers and no storage, so the next KSPGetDriverCount or KSPOpenPort
// sees dwCount 0 and loads the drivers again.
void FreeDrivers(KSP_LIST_DRIVER* list) {
    ksc::GuardPort([&] {
        if (!list) return;
        for (uint32_t i = 0; i < list->dwCount; ++i) RemoveDriver(list->ppDrivers[i]);
        KSRVFree(list->ppDrivers);
        list->ppDrivers = nullptr;
        list->dwCapacity = 0;
        list->dwCount = 0;
    });
}

// Returns 1 both when the driver was added and when the file was no usable driver and was skipped.
// It returns 0 only for a null list or a failed growth, and after a failed growth the new driver
// is removed and the list is left unchanged.
uint32_t AddDriver(KSP_LIST_DRIVER* list, const char* path) {
    return ksc::GuardPort([&]() -> uint32_t {
        if (!list) return 0;
        KSP_DRIVER* driver = CreateDriver(path);
        if (!driver) return 1;
        if (list->dwCount >= list->dwCapacity) {
            const uint32_t capacity = list->dwCapacity + kGrowBy;
            auto* grown = static_cast<KSP_DRIVER**>(
                KSRVRealloc(list->ppDrivers, capacity * static_cast<uint32_t>(sizeof(KSP_DRIVER*))));
            if (!grown) {
                RemoveDriver(driver);
                return 0;
            }
            // KSRVRealloc leaves the new slots unset, so they are cleared to keep every unused
            // entry null.
            std::memset(grown + list->dwCapacity, 0, kGrowBy * sizeof(KSP_DRIVER*));
            list->ppDrivers = grown;
            list->dwCapacity = capacity;
        }
        list->ppDrivers[list->dwCount++] = driver;
        return 1;
    });
}

// A result of 1 means that at least one file name matched, not that the list grew, because
// matching files that are not drivers still count. A failed AddDriver frees the whole list,
// including drivers added by earlier calls.
uint32_t LoadAllDrivers(KSP_LIST_DRIVER* list, const char* pattern, const char* directory) {
    return ksc::GuardPort([&]() -> uint32_t {
        if (!list || !pattern || !directory) return 0;
        std::error_code error;
        // The error_code form reports a missing or unreadable directory as 0 instead of throwing.
        std::filesystem::directory_iterator entries(directory, error);
        if (error) return 0;
        bool matched = false;
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (!ksc::MatchesNoCase(pattern, name)) continue;
            matched = true;
            if (!AddDriver(list, entry.path().c_str())) {
                FreeDrivers(list);
                return 0;
            }
        }
        return matched ? 1 : 0;
    });
}

// Looks only in the directory of the module that holds this function, with the pattern kept in the
// shared area. The result of LoadAllDrivers is ignored, and success depends only on whether the
// list holds at least one driver.
uint32_t LoadDrivers(KSP_LIST_DRIVER* list) {
    return ksc::GuardPort([&]() -> uint32_t {
        if (!list) return 0;
        const std::string self = platform::ModulePathOf(reinterpret_cast<const void*>(&LoadDrivers));
        const std::string directory = std::filesystem::path(self).parent_path().string();
        LoadAllDrivers(list, ksc::Info().szDriverPattern, directory.c_str());
        if (list->dwCount == 0) {
            FreeDrivers(list);
            return 0;
        }
        return 1;
    });
}

// Drivers load lazily on the first call. If none loads, the call returns 0xFFFFFFFF with
// KSP_ERROR_NO_DRIVER as the thread's last error.
uint32_t KSPGetDriverCount(void) {
    return ksc::GuardPort(
        [&]() -> uint32_t {
            PlatformSetLastError(0);
            KSP_LIST_DRIVER& list = ksc::Info().drivers;
            if (list.dwCount == 0 && !LoadDrivers(&list)) {
                PlatformSetLastError(KSP_ERROR_NO_DRIVER);
                return 0xFFFFFFFF;
            }
            return list.dwCount;
        },
        0xFFFFFFFFu);
}

// Loads the drivers in the same lazy way before the protocol library opens the port.
KSP_COMM* KSPOpenPort(const char* mode) {
    return ksc::GuardPort([&]() -> KSP_COMM* {
        PlatformSetLastError(0);
        KSP_LIST_DRIVER& list = ksc::Info().drivers;
        if (list.dwCount == 0 && !LoadDrivers(&list)) {
            PlatformSetLastError(KSP_ERROR_NO_DRIVER);
            return nullptr;
        }
        return KSRVOpenPort(mode);
    });
}

}  // extern "C"

namespace {

// Every port-taking forwarder refuses a port that is not live.
bool LivePort(KSP_COMM* port) {
    // A port must be non-null and accepted by the protocol library; any other port fails with
    // KSRV_DRIVER_BAD_HANDLE.
    if (port && KSRVCheckPort(port)) return true;
    PlatformSetLastError(KSRV_DRIVER_BAD_HANDLE);
    return false;
}

}  // namespace

extern "C" {

// Closing the port also unloads every driver, so the next open loads them again; the result is
// that of the close alone.
uint32_t KSPClosePort(KSP_COMM* port) {
    return ksc::GuardPort(port, [&]() -> uint32_t {
        if (!LivePort(port)) return 0;
        const uint32_t result = KSRVClosePort(port);
        KSP_LIST_DRIVER& list = ksc::Info().drivers;
        if (list.dwCount != 0) FreeDrivers(&list);
        return result;
    });
}

uint32_t KSPSetBaudRate(KSP_COMM* port, uint32_t rate) {
    return ksc::GuardPort(port, [&]() -> uint32_t { return LivePort(port) ? KSRVSetBaudRate(port, rate) : 0; });
}

uint32_t KSPPortInitialize(KSP_COMM* port) {
    return ksc::GuardPort(port, [&]() -> uint32_t { return LivePort(port) ? PortInitialize(port) : 0; });
}

uint32_t KSPBreakComm(KSP_COMM* port) {
    // Runs beside a command on another thread: an escape here must not touch the port.
    return ksc::GuardPort([&]() -> uint32_t { return LivePort(port) ? KSRVBreakComm(port) : 0; });
}

uint32_t KSPSetConfig(KSP_COMM* port, const KSP_CONFIG* config) {
    return ksc::GuardPort(port, [&]() -> uint32_t { return LivePort(port) ? SetConfig(port, config) : 0; });
}

uint32_t KSPGetConfig(KSP_COMM* port, KSP_CONFIG* config) {
    return ksc::GuardPort(port, [&]() -> uint32_t { return LivePort(port) ? GetConfig(port, config) : 0; });
}

}  // extern "C"
