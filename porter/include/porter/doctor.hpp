#pragma once
// porter --doctor: every serial device and COM name, whether this user may open it and the
// fix when not, who holds a busy one, and what answers on the chosen port on each path.
#include <functional>
#include <string>
#include <vector>

#include "platform/port_holders.hpp"
#include "platform/serial.hpp"

namespace ui {
class Ui;
}

namespace porter {

// One device, or one COM name that stands for a device.
struct DoctorDevice {
    std::string device{};
    std::string kind{};                   // "USB adapter", "built-in port", "[Ports] entry", ...
    std::vector<std::string> comNames{};  // the COM names that stand for it
    std::string stableName{};             // its /dev/serial/by-id name, or empty
    platform::OpenError access = platform::OpenError::None;
    std::string reason{};                         // why it cannot be opened (the platform's words), empty when it can
    std::string fix{};                            // the commands that let this user open it, when permission is missing
    std::vector<platform::PortHolder> holders{};  // when it is in use
    bool holdersIncomplete = false;               // some processes could not be read
};

// What a probe saw on the line.
enum class LineSeen {
    Answered,   // an organizer answered
    Nothing,    // not a byte
    EchoOnly,   // only what was sent came back: a cable or adapter, no organizer
    Noise,      // bytes that form no answer: noise, or an organizer at another rate or path
    NotOpened,  // the port could not be opened
};

struct DoctorProbe {
    std::string path{};  // "RV", "JEX docking", "JEX infrared"
    LineSeen seen = LineSeen::Nothing;
    std::string model{};   // what answered
    std::string memory{};  // what it said of its memory, when it says anything
    std::string detail{};  // more words on what was seen
    size_t bytes = 0;      // bytes received during the probe
};

struct DoctorReport {
    std::string user{};
    std::vector<DoctorDevice> devices{};
    std::string chosenPort{};    // the COM name the probes ran on; empty when there is none
    std::string chosenDevice{};  // its device
    std::string noPortReason{};  // why no probe ran, when none did
    std::vector<DoctorProbe> probes{};

    bool OrganizerAnswered() const;
};

// The report for people and for scripts, from the same result.
std::string DoctorText(const DoctorReport& report);
std::string DoctorJson(const DoctorReport& report);

// Where the gathering looks; tests replace both. The device folders come from
// platform::SetDetectionFolders.
struct DoctorSources {
    std::string procFolder = "/proc";
    // Tries to open a port name; empty: platform::TestPort.
    std::function<platform::OpenFailure(const std::string& portName)> tryOpen{};
};

// The devices present (USB adapters, then built-in ports with a UART), then the COM names
// that stand for other devices (environment, [Ports]).
std::vector<DoctorDevice> GatherDevices(const DoctorSources& sources = {});

struct DoctorProbeTimes {
    int rvMs = 0;   // how long the RV probe listens
    int jexMs = 0;  // how long the docking probe listens (infrared: the link's own time)
};

// One probe on each path on port COM<port> (1..9), with what answered or what the line showed.
std::vector<DoctorProbe> ProbePaths(int port, ui::Ui& ui, const DoctorProbeTimes& times);

// The whole check: devices, then the probes on the port (COM1..COM9; -1 for the port a first
// Load would take).
DoctorReport RunDoctor(ui::Ui& ui, int port, const DoctorProbeTimes& times, const DoctorSources& sources = {});

}  // namespace porter
