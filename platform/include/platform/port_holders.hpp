#pragma once
// Which processes hold a device open, found from the descriptor links under /proc.
#include <string>
#include <vector>

namespace platform {

struct PortHolder {
    int pid = 0;
    std::string name{};  // the process's command name (/proc/PID/comm)
};

struct PortHolders {
    std::vector<PortHolder> holders{};  // by process id, each once
    bool someUnreadable = false;        // processes whose descriptors this user may not read
};

// Walks procFolder/<pid>/fd/* for links to the device (or to the device a link such as a
// /dev/serial/by-id name points at). Tests give a folder of their own.
PortHolders FindPortHolders(const std::string& device, const std::string& procFolder = "/proc");

// "It is held by minicom (PID 1234)." for the user; when nobody could be named, why not
// (some processes could not be read), or empty.
std::string PortHoldersText(const PortHolders& found);

}  // namespace platform
