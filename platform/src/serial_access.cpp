// The fix for a serial device this user may not open: the group to join, or a udev rule.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.hpp"
#include "platform/serial.hpp"

namespace platform {

namespace {

std::string GroupOf(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    char buffer[4096];
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        return std::to_string(st.st_gid);
    }
    return found->gr_name;
}

// The rule `cmake --install` puts into the prefix, beside bin/ (not active until copied).
std::string InstalledUdevRule() {
    const std::string rule = ProgramFolder() + "/../share/organizer-link/udev/60-organizer-serial.rules";
    struct stat st {};
    return stat(rule.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? rule : std::string();
}

}  // namespace

std::string UserName() {
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return "$USER";
    return found->pw_name;
}

std::string PermissionFix(const std::string& device) {
    const std::string group = GroupOf(device);
    if (group.empty()) return {};
    const std::string joinDialout = "add your user to dialout with \"sudo usermod -a -G dialout " + UserName() +
                                    "\", then log out and log in again.";
    // Joining group root would give away far more than the port: a udev rule instead.
    if (group == "root") {
        const std::string rule = InstalledUdevRule();
        const std::string giveItDialout =
            rule.empty() ? "give it the group dialout with a udev rule (a file in /etc/udev/rules.d/ with "
                           "SUBSYSTEM==\"tty\", KERNEL==\"" +
                               device.substr(device.rfind('/') + 1) + "\", GROUP=\"dialout\", MODE=\"0660\")"
                         : "install the suite's udev rule (\"sudo cp " + rule +
                               " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger\")";
        return "The device belongs to root alone: " + giveItDialout + ", plug the device in again, and " + joinDialout;
    }
    return "The device belongs to the group \"" + group + "\": add your user to it with \"sudo usermod -a -G " + group +
           " " + UserName() + "\", then log out and log in again.";
}

}  // namespace platform
