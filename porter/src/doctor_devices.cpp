// The doctor's list of serial devices and COM names: stable names, access, fixes, holders.
#include <algorithm>
#include <string_view>

#include "porter/doctor.hpp"

namespace porter {

namespace {

std::string KindOfDetected(std::string_view device) {
    // The name is the part after the last slash. With no slash, rfind gives npos, and npos + 1
    // wraps to 0, so the whole string is the name. Names starting with "ttyS" count as built-in
    // ports and all others as USB adapters.
    const std::string_view name = device.substr(device.rfind('/') + 1);
    return name.starts_with("ttyS") ? "built-in port" : "USB adapter";
}

std::string KindOfNamed(platform::PortSource source, int number) {
    switch (source) {
        case platform::PortSource::Environment:
            // For number 3 this gives "COM3_DEVICE", the variable that named the device.
            return "COM" + std::to_string(number) + "_DEVICE";
        case platform::PortSource::Settings:
            return "[Ports] entry";
        default:
            return "named device";
    }
}

void LookAtAccess(DoctorDevice& device, const DoctorSources& sources) {
    device.stableName = platform::StableSerialName(device.device);
    // A COM name opens as the Load would open it; a device without one by its path.
    const std::string name = device.comNames.empty() ? device.device : device.comNames.front();
    platform::OpenFailure failure;
    // If sources supplies a tryOpen, it replaces the real open.
    if (sources.tryOpen) {
        failure = sources.tryOpen(name);
    } else {
        platform::TestPort(name, &failure);
    }
    device.access = failure.error;
    device.reason = failure.message;
    // A fix is looked up only for permission denied. Holders are looked up only when the device is
    // in use, and holdersIncomplete records that some process entries could not be read.
    if (failure.error == platform::OpenError::PermissionDenied) device.fix = platform::PermissionFix(device.device);
    if (failure.error == platform::OpenError::InUse) {
        platform::PortHolders found = platform::FindPortHolders(device.device, sources.procFolder);
        device.holders = std::move(found.holders);
        device.holdersIncomplete = found.someUnreadable;
    }
}

}  // namespace

std::vector<DoctorDevice> GatherDevices(const DoctorSources& sources) {
    std::vector<DoctorDevice> devices;
    // Detected devices come first. Named COM entries are then merged into them by device path.
    for (const std::string& detected : platform::DetectSerialDevices()) {
        devices.push_back({.device = detected, .kind = KindOfDetected(detected)});
    }
    for (const platform::ComPortEntry& entry : platform::ListComPorts()) {
        if (entry.port.device.empty()) continue;
        const std::string comName = "COM" + std::to_string(entry.number);
        // COM names for the same device end up in one entry: COM1 and COM3 both naming the same
        // path give one device listing both names.
        auto same = std::find_if(devices.begin(), devices.end(),
                                 [&](const DoctorDevice& device) { return device.device == entry.port.device; });
        if (same == devices.end()) {
            devices.push_back({.device = entry.port.device, .kind = KindOfNamed(entry.port.source, entry.number)});
            // push_back can invalidate the old iterator, so same is reset to the element just
            // added.
            same = devices.end() - 1;
        }
        same->comNames.push_back(comName);
    }
    // Access is checked only after every COM name has been gathered, so the open can use the
    // device's first COM name.
    for (DoctorDevice& device : devices) LookAtAccess(device, sources);
    return devices;
}

}  // namespace porter
