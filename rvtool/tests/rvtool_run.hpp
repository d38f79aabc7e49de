#pragma once
// Runs the rvtool program of the build against an organizer-sim on COM1, with a private home,
// temporary folder and user-interface script, and keeps what it printed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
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

struct RvtoolRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

class RvtoolSession {
public:
    RvtoolSession() : tmpdir_("TMPDIR", temp_.Path()) {}

    std::string Scratch(const std::string& name) const { return scratch_.FilePath(name); }

    // The arguments after "rvtool --ui=batch"; input is what standard input holds; the
    // script, when given, answers the user interface.
    RvtoolRun Run(const simkit::SimProcess& sim, std::vector<std::string> arguments, const std::string& input = "",
                  const std::string& script = "") {
        std::optional<platform::Process> process = Start(sim, std::move(arguments), input, script);
        if (!process) return {};
        return Finish(*process);
    }

    std::optional<platform::Process> Start(const simkit::SimProcess& sim, std::vector<std::string> arguments,
                                           const std::string& input = "", const std::string& script = "") {
        platform_test::WriteAll(Scratch("stdin"), input);
        platform_test::WriteAll(Scratch("script"), script);
        platform_test::ScopedEnv port("COM1_DEVICE", sim.Device());
        platform_test::ScopedEnv scriptVar("ORGANIZER_UI_SCRIPT", Scratch("script"));
        std::vector<std::string> argv{RVTOOL_PATH, "--ui=batch"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string error;
        std::optional<platform::Process> process = platform::Process::Start(
            argv, platform::StandardFiles{Scratch("stdin"), Scratch("stdout"), Scratch("stderr")}, &error);
        if (!process) ADD_FAILURE() << "cannot start rvtool: " << error;
        return process;
    }

    RvtoolRun Finish(platform::Process& process) {
        RvtoolRun run;
        run.exitCode = process.Wait();
        run.output = platform_test::ReadAll(Scratch("stdout"));
        run.errors = platform_test::ReadAll(Scratch("stderr"));
        return run;
    }

private:
    platform_test::ScopedHome home_;
    platform::PrivateTempFolder scratch_;
    platform::PrivateTempFolder temp_;
    platform_test::ScopedEnv tmpdir_;
};

}  // namespace rvtool_test
