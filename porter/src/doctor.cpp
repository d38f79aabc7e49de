// The doctor's whole check: the devices, the port a Load would use, the probes on it.
#include "dialogs/porter_ui.hpp"
#include "porter/doctor.hpp"

namespace porter {

namespace {

// The port chosen, or on a first run the first COM name that stands for a device, as Load.
int PortToProbe(int port) {
    if (port >= 1 && port <= 9) return port;
    for (int number = 1; number <= 9; ++number) {
        if (!platform::ResolvePort(PortName(number)).device.empty()) return number;
    }
    return -1;
}

}  // namespace

DoctorReport RunDoctor(ui::Ui& ui, int port, const DoctorProbeTimes& times, const DoctorSources& sources) {
    DoctorReport report;
    report.user = platform::UserName();
    report.devices = GatherDevices(sources);
    const int chosen = PortToProbe(port);
    if (chosen < 0) {
        report.noPortReason = "no COM name stands for a device";
        return report;
    }
    report.chosenPort = PortName(chosen);
    report.chosenDevice = platform::ResolvePort(report.chosenPort).device;
    if (report.chosenDevice.empty()) {
        report.noPortReason = report.chosenPort + " stands for no device";
        report.chosenPort.clear();
        return report;
    }
    report.probes = ProbePaths(chosen, ui, times);
    return report;
}

}  // namespace porter
