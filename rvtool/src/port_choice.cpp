// Port names to link mode strings.
#include "port_choice.hpp"

#include <cstdlib>

#include "platform/ini.hpp"
#include "platform/paths.hpp"
#include "platform/serial.hpp"

namespace rvtool {

namespace {

// The line settings follow "COMn" in every mode string this file returns, whether the name was a
// COM name or a path.
constexpr const char* kLineSettings = ":baud=19200 parity=N d=8 s=1 f=0";
constexpr int kHighestComName = 99;

std::string VariableOf(int number) {
    return "COM" + std::to_string(number) + "_DEVICE";
}

}  // namespace

std::optional<PortChoice> ChoosePort(const std::optional<std::string>& requested, std::string* reason) {
    std::string name = requested.value_or("");
    if (name.empty()) {
        // A saved number of zero or less falls back to COM1, which includes the -1 given when
        // Porter.ini has no such entry. For example, a saved 3 gives "COM3".
        int saved = platform::ReadProfileInt("Commport", "Port", -1, platform::SettingsFilePath("Porter.ini"));
        name = "COM" + std::to_string(saved > 0 ? saved : 1);
    }
    if (std::optional<int> number = platform::ComPortNumber(name)) {
        platform::ResolvedPort port = platform::ResolvePort(name);
        if (port.device.empty()) {
            *reason = name + " stands for no serial device (set " + VariableOf(*number) + ", or COM" +
                      std::to_string(*number) + " in [Ports] of Porter.ini)";
            return std::nullopt;
        }
        return PortChoice{name, port.device, "COM" + std::to_string(*number) + kLineSettings};
    }
    // The name cannot be empty here, because an empty request was replaced above by a "COM" name.
    if (name[0] != '/') {
        *reason = "\"" + name + "\" is neither a COM name (COM1, COM2, ...) nor a device path";
        return std::nullopt;
    }
    // The link library opens COM names only; a free name of this process stands for the path.
    for (int number = 1; number <= kHighestComName; ++number) {
        std::string variable = VariableOf(number);
        // A COMn_DEVICE that is already set is left as it is. If COM1_DEVICE is set, for example,
        // the path is taken through COM2.
        if (std::getenv(variable.c_str())) continue;
        // When setenv fails, no later number is tried, and the result is the "no free COM name"
        // reason.
        if (setenv(variable.c_str(), name.c_str(), 1) != 0) break;
        return PortChoice{name, name, "COM" + std::to_string(number) + kLineSettings};
    }
    *reason = "no free COM name for " + name;
    return std::nullopt;
}

}  // namespace rvtool
