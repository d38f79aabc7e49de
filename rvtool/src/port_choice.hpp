#pragma once
// Which port rvtool opens and the mode string that names it for the link library.
#include <optional>
#include <string>

namespace rvtool {

struct PortChoice {
    std::string name;    // what the user asked for: COMn or a device path
    std::string device;  // the device it stands for
    std::string mode;    // "COMn:baud=19200 parity=N d=8 s=1 f=0"
};

// "COMn" resolves as for porter (COMn_DEVICE, Porter.ini [Ports], detected devices); a path
// is used as it is, through a COM name of this process pointed at it. Without a name: the
// port of Porter.ini [Commport] Port, else COM1. Nothing, with the reason, when the name
// stands for no device.
std::optional<PortChoice> ChoosePort(const std::optional<std::string>& requested, std::string* reason);

}  // namespace rvtool
