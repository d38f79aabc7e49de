#pragma once
// Runs the rvtool program of the build against an organizer-sim on COM1 in a program session
// (private home, temporary folder, ports, user-interface script and transcript), with what
// standard input holds, and keeps what it printed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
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

    // The arguments after "rvtool --ui=batch"; input is what standard input holds (the answer
    // to a confirmation question); the script, when given, answers the user interface.
    RvtoolRun Run(const simkit::SimProcess& sim, std::vector<std::string> arguments, const std::string& input = "",
                  const std::string& script = "") {
        std::optional<platform::Process> process = Start(sim, std::move(arguments), input, script);
        if (!process) return {};
        return Finish(*process);
    }

    // The program session's own launch reads standard input from /dev/null; rvtool's
    // confirmation questions need an answer there, so the launch is this one.
    std::optional<platform::Process> Start(const simkit::SimProcess& sim, std::vector<std::string> arguments,
                                           const std::string& input = "", const std::string& script = "") {
        session_.SetPort(1, sim.Device());
        platform_test::WriteAll(Scratch("stdin"), input);
        platform_test::WriteAll(Scratch("script"), script);
        platform::DeleteFile(Scratch("transcript"));
        platform_test::ScopedEnv scriptVar("ORGANIZER_UI_SCRIPT", Scratch("script"));
        platform_test::ScopedEnv transcriptVar("ORGANIZER_UI_TRANSCRIPT", Scratch("transcript"));
        std::vector<std::string> argv{RVTOOL_PATH, "--ui=batch"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string error;
        std::optional<platform::Process> process = platform::Process::Start(
            argv, platform::StandardFiles{Scratch("stdin"), Scratch("stdout"), Scratch("stderr")}, &error);
        if (!process) ADD_FAILURE() << "cannot start rvtool: " << error;
        return process;
    }

    RvtoolRun Finish(platform::Process& process) { return session_.Finish(process); }

private:
    platform_test::ProgramSession session_;
};

}  // namespace rvtool_test
