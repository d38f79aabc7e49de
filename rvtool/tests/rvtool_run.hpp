#pragma once
// Runs the rvtool program of the build against an organizer-sim on COM1 in a program session
// (private home, temporary folder, ports, user-interface script and transcript), with what
// standard input holds, and keeps what it printed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/serial.hpp"
#include "platform_test/program_session.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "simkit/sim_process.hpp"

namespace rvtool_test {

// An RV organizer for these tests, with the given organizer-sim options.
inline std::vector<std::string> RvOrganizer(const std::vector<std::string>& options = {}) {
    std::vector<std::string> all{"--personality", "rv"};
    all.insert(all.end(), options.begin(), options.end());
    return all;
}

using RvtoolRun = platform_test::ProgramRun;

class RvtoolSession {
public:
    std::string Scratch(const std::string& name) const { return session_.Scratch(name); }
    // Porter.ini in the private home, which rvtool reads too.
    void WriteSettings(const std::string& text) { session_.WriteSettings(text); }

    // The arguments after "rvtool --ui=batch"; input is what standard input holds (the answer
    // to a confirmation question); the script, when given, answers the user interface.
    RvtoolRun Run(const simkit::SimProcess& sim, const std::vector<std::string>& arguments,
                  const std::string& input = "", const std::string& script = "") {
        std::optional<platform::Process> process = Start(sim, arguments, input, script);
        if (!process) return {};
        return Finish(*process);
    }

    // The same in two halves, for a test that acts on rvtool while it runs.
    std::optional<platform::Process> Start(const simkit::SimProcess& sim, const std::vector<std::string>& arguments,
                                           const std::string& input = "", const std::string& script = "") {
        session_.SetPort(1, sim.Device());
        platform_test::WriteAll(Scratch("stdin"), input);
        session_.SetStandardInput(Scratch("stdin"));
        return session_.Launch(RVTOOL_PATH, arguments, script);
    }

    RvtoolRun Finish(platform::Process& process) { return session_.Finish(process); }

    // A run whose standard input is a terminal, on which a person types `typed`.
    RvtoolRun RunOnTerminal(const simkit::SimProcess& sim, const std::vector<std::string>& arguments,
                            const std::string& typed) {
        platform::PseudoTerminal terminal;
        if (!terminal.Valid() || !terminal.Send(typed)) return {};
        session_.SetPort(1, sim.Device());
        session_.SetStandardInput(terminal.DevicePath());
        std::optional<platform::Process> process = session_.Launch(RVTOOL_PATH, arguments, "");
        if (!process) return {};
        return Finish(*process);
    }

private:
    platform_test::ProgramSession session_;
};

}  // namespace rvtool_test
