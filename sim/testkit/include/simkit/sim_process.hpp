#pragma once
// Starting and stopping one organizer-sim for a test, and reading its record.
#include <string>
#include <sys/types.h>
#include <vector>

#include "simkit/json.hpp"

namespace simkit {

// Path of the organizer-sim program built beside the tests.
std::string OrganizerSimPath();

// One running organizer-sim for a test: started with the given options plus a record file in
// a private temporary folder; the constructor returns once the pseudo-terminal is ready.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The pseudo-terminal to open as the PC's serial port (for COM<n>_DEVICE).
    const std::string& Device() const { return device_; }
    const std::string& RecordPath() const { return recordPath_; }
    pid_t Pid() const { return pid_; }

    // Ends the organizer (SIGTERM), waits for it and returns its final record.
    Json Stop();
    // Waits for the organizer to end by itself (after a hang-up fault); its exit status.
    int WaitExit(int timeoutMs);
    // The record as last written while the organizer runs.
    Json Record() const { return ReadJsonFile(recordPath_); }

private:
    // Ends the organizer at once (SIGKILL) and reaps it.
    void Kill();

    std::string folder_;
    std::string recordPath_;
    std::string device_;
    // The terminal held open for the test's life: after a hang-up its name is gone, and its
    // number is not given to another test's new terminal while this test's programs may still
    // try the path.
    int deviceHold_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace simkit
