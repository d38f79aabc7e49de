// The /proc walk that names the processes holding a device open.
#include "platform/port_holders.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace platform {

namespace {

std::string LinkTarget(const std::string& link) {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the length sets the string; a failed read, such as for a
    // descriptor closed meanwhile, gives "".
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string CanonicalPath(const std::string& path) {
    char buffer[PATH_MAX];
    // Resolves links, such as another name for a device, to the node that descriptor links show; a
    // path that cannot be resolved is returned as given.
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// Only numeric /proc entries are processes or descriptors; names such as "self" are skipped, and
// "" is not a number.
bool AllDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

std::string CommandName(const std::string& processFolder) {
    std::ifstream comm(processFolder + "/comm");
    std::string name;
    std::getline(comm, name);
    // comm is empty when the process has ended since it was listed.
    return name.empty() ? "an unnamed process" : name;
}

// 1 when one of the process's descriptors links to the device, 0 when none does, -1 when its
// descriptor folder cannot be read.
int HoldsDevice(const std::string& processFolder, const std::string& device, const std::string& canonical) {
    const std::string fdFolder = processFolder + "/fd";
    DIR* folder = opendir(fdFolder.c_str());
    // Any other error, such as a lack of permission, yields -1 so that the result is marked as
    // incomplete.
    if (folder == nullptr) return errno == ENOENT ? 0 : -1;  // gone meanwhile: holds nothing
    int holds = 0;
    while (const dirent* entry = readdir(folder)) {
        if (!AllDigits(entry->d_name)) continue;
        const std::string target = LinkTarget(fdFolder + "/" + entry->d_name);
        // Both the name as given and its resolved form are compared, since a process may have
        // opened either.
        if (!target.empty() && (target == device || target == canonical)) {
            holds = 1;
            break;
        }
    }
    closedir(folder);
    return holds;
}

}  // namespace

// procFolder lets the walk run on a folder other than /proc; one unreadable process does not stop
// the walk.
PortHolders FindPortHolders(const std::string& device, const std::string& procFolder) {
    PortHolders found;
    const std::string canonical = CanonicalPath(device);
    DIR* folder = opendir(procFolder.c_str());
    if (folder == nullptr) {
        found.someUnreadable = true;
        return found;
    }
    while (const dirent* entry = readdir(folder)) {
        if (!AllDigits(entry->d_name)) continue;
        const std::string processFolder = procFolder + "/" + entry->d_name;
        const int holds = HoldsDevice(processFolder, device, canonical);
        if (holds < 0) found.someUnreadable = true;
        if (holds > 0) found.holders.push_back({std::atoi(entry->d_name), CommandName(processFolder)});
    }
    closedir(folder);
    // readdir gives no set order, so holders are sorted by process id.
    std::sort(found.holders.begin(), found.holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return found;
}

std::string PortHoldersText(const PortHolders& found) {
    // No holders and nothing unreadable gives "", meaning there is nothing to report.
    if (found.holders.empty()) {
        return found.someUnreadable ? "Which program holds it is not known: the processes of other users cannot be "
                                      "read (as root they can)."
                                    : std::string();
    }
    std::string text = "It is held by ";
    for (size_t i = 0; i < found.holders.size(); ++i) {
        // Two holders {7, "a"} and {12, "b"} give "It is held by a (PID 7) and b (PID 12)."; with
        // three, the first two are joined by ", ".
        if (i > 0) text += i + 1 == found.holders.size() ? " and " : ", ";
        text += found.holders[i].name + " (PID " + std::to_string(found.holders[i].pid) + ")";
    }
    text += ".";
    if (found.someUnreadable) text += " Processes of other users could not be read.";
    return text;
}

}  // namespace platform
