// Port names: COM<n> to a device (environment, Porter.ini, detected devices) and the list of them.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>

#include "platform/ini.hpp"
#include "platform/paths.hpp"
#include "platform/serial.hpp"

namespace platform {

namespace {

// The number after `prefix` when `name` is prefix + decimal digits, else -1.
long NumberAfter(std::string_view name, std::string_view prefix) {
    // A name no longer than the prefix is refused here, so an empty digit run never reaches the
    // parser. With prefix "ttyS", the name "ttyS" gives -1 and "ttyS12" goes on to parse "12".
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    const std::string_view digits = name.substr(prefix.size());
    long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Every remaining character must be consumed, so "12a" stops early and gives -1. A run too
    // large for long sets an error and also gives -1.
    if (error != std::errc() || end != digits.data() + digits.size()) return -1;
    return value;
}

// A built-in UART port node exists whether or not a chip is behind it; the kernel's port
// type 0 means none is.
bool HasHardware(const std::string& sysTtyFolder, const std::string& name) {
    // The path is built from the tty class folder and the device name, for example
    // /sys/class/tty/ttyS0/type. A missing or unreadable file makes the extraction fail, and that
    // counts as no hardware.
    std::ifstream typeFile(sysTtyFolder + "/" + name + "/type");
    int type = 0;
    return typeFile >> type && type != 0;
}

constexpr const char* kDeviceFolder = "/dev";
constexpr const char* kSysTtyFolder = "/sys/class/tty";

// Where detection looks; tests replace it.
struct DetectionFolders {
    std::string device = kDeviceFolder;
    std::string sysTty = kSysTtyFolder;
};

// The function-local static is built on first use and shared by every detection call in the
// process. SetDetectionFolders changes this same object.
DetectionFolders& Folders() {
    static DetectionFolders folders;
    return folders;
}

// group sets the order between device kinds: 0 for ttyUSB, 1 for ttyACM, 2 for ttyS. number sets
// the order within a group.
struct Found {
    int group;
    long number;
    std::string name;
};

// Looks in this order: the COM<n>_DEVICE environment variable, then the Ports section of the
// settings file, then the n-th detected device counted from 1. With detected {/dev/ttyUSB0,
// /dev/ttyACM0}, COM2 gets /dev/ttyACM0 and COM3 gets a default-constructed result. A null
// `detected` makes this call run detection itself.
ResolvedPort Resolve(int number, const std::vector<std::string>* detected) {
    const std::string comName = "COM" + std::to_string(number);
    const std::string variable = comName + "_DEVICE";
    // A variable that is set but empty counts as unset and falls through to the settings file.
    if (const char* value = std::getenv(variable.c_str()); value && *value) {
        return {value, PortSource::Environment};
    }
    const std::string configured = ReadProfileString("Ports", comName, "", SettingsFilePath("Porter.ini"));
    if (!configured.empty()) return {configured, PortSource::Settings};
    std::vector<std::string> found;
    if (!detected) {
        found = DetectSerialDevices();
        detected = &found;
    }
    // Numbers start at 1, so COM1 takes index 0, and any number past the list size finds nothing.
    if (static_cast<size_t>(number) <= detected->size()) {
        return {(*detected)[number - 1], PortSource::Detected};
    }
    return {};
}

}  // namespace

std::optional<int> ComPortNumber(std::string_view name) {
    // At least one character must follow the three letters.
    if (name.size() < 4) return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
        // Clearing bit 0x20 folds ASCII lower case to upper case, so "com3" and "Com3" both match.
        if ((name[i] & ~0x20) != "COM"[i]) return std::nullopt;
    }
    const long number = NumberAfter(name.substr(3), "");
    // The accepted range is 1 to 9999, so "COM0" and "COM10000" are both refused.
    if (number <= 0 || number > 9999) return std::nullopt;
    return static_cast<int>(number);
}

std::vector<std::string> DetectSerialDevices(const std::string& deviceFolder, const std::string& sysTtyFolder) {
    std::vector<Found> found;
    // A folder that cannot be opened gives an empty list.
    if (DIR* folder = opendir(deviceFolder.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (long n = NumberAfter(name, "ttyUSB"); n >= 0) {
                found.push_back({0, n, std::string(name)});
            } else if (long n = NumberAfter(name, "ttyACM"); n >= 0) {
                found.push_back({1, n, std::string(name)});
            } else if (long n = NumberAfter(name, "ttyS"); n >= 0 && HasHardware(sysTtyFolder, entry->d_name)) {
                found.push_back({2, n, std::string(name)});
            }
        }
        closedir(folder);
    }
    // Orders all ttyUSB devices first, then ttyACM, then ttyS, each by numeric value. This puts
    // ttyUSB2 before ttyUSB10, although as text it sorts after it.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    std::vector<std::string> devices;
    devices.reserve(found.size());
    for (const Found& f : found) devices.push_back(deviceFolder + "/" + f.name);
    return devices;
}

std::vector<std::string> DetectSerialDevices() {
    return DetectSerialDevices(Folders().device, Folders().sysTty);
}

void SetDetectionFolders(const std::string& deviceFolder, const std::string& sysTtyFolder) {
    Folders().device = deviceFolder.empty() ? kDeviceFolder : deviceFolder;
    Folders().sysTty = sysTtyFolder.empty() ? kSysTtyFolder : sysTtyFolder;
}

// Returns the serial/by-id entry under the device folder whose target resolves to the same
// canonical path as `device`. Returns empty when `device` cannot be resolved, the folder cannot be
// read, or no entry matches.
std::string StableSerialName(const std::string& device) {
    const std::string byId = Folders().device + "/serial/by-id";
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(device, error);
    if (error) return {};
    // With an error code, a missing by-id folder sets `error` and the loop runs no times.
    for (const auto& entry : std::filesystem::directory_iterator(byId, error)) {
        std::error_code linkError;
        if (std::filesystem::weakly_canonical(entry.path(), linkError) == wanted && !linkError) {
            return entry.path().string();
        }
    }
    return {};
}

ResolvedPort ResolvePort(std::string_view portName) {
    // Any name starting with '/' is taken as a path as it stands, with no check that it exists.
    if (!portName.empty() && portName.front() == '/') {
        return {std::string(portName), PortSource::Path};
    }
    const std::optional<int> number = ComPortNumber(portName);
    // A name that is neither a path nor COM<n> resolves to nothing.
    if (!number) return {};
    return Resolve(*number, nullptr);
}

std::vector<ComPortEntry> ListComPorts(int highest) {
    // Detection runs once for the whole list, so every number is matched against the same device
    // order.
    const std::vector<std::string> detected = DetectSerialDevices();
    std::vector<ComPortEntry> entries;
    for (int number = 1; number <= highest; ++number) {
        entries.push_back({number, Resolve(number, &detected)});
    }
    return entries;
}

// PortSource::None, and any value outside the listed cases, gives "none".
const char* PortSourceName(PortSource source) {
    switch (source) {
        case PortSource::Environment:
            return "environment";
        case PortSource::Settings:
            return "Porter.ini";
        case PortSource::Detected:
            return "detected";
        case PortSource::Path:
            return "path";
        case PortSource::None:
            break;
    }
    return "none";
}

}  // namespace platform
