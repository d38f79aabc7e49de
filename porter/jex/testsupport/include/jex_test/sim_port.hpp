#pragma once
// A port object on COM1 pointed at a fresh organizer-sim, with a batch user interface. Both
// ends run on shortened time: the organizer through the environment it starts with, the port
// through this process's clock.
#include <memory>
#include <string>
#include <vector>

#include "shell_fixture.hpp"
#include "jex/jex_port.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "simkit/sim_process.hpp"

namespace jex_test {

inline std::vector<std::string> WithPath(std::vector<std::string> options, int mode) {
    options.push_back("--path");
    options.push_back(mode == jex::kInfrared ? "infrared" : "docking");
    return options;
}

// For the tests that measure something on the real clock.
inline constexpr uint32_t kRealTime = 1;

class SimPort {
public:
    SimPort(std::vector<std::string> options, int mode, const std::string& script = "")
        : SimPort(platform_test::kTestTimeScale, std::move(options), mode, script) {}
    SimPort(uint32_t timeScale, std::vector<std::string> options, int mode, const std::string& script = "")
        : time(timeScale),
          shell(script),
          sim(WithPath(std::move(options), mode)),
          mode_(mode),
          device_("COM1_DEVICE", sim.Device()) {
        shell.OpenMainForm();
    }
    ~SimPort() {
        port.Close();
        port.DestroyProgress();
    }
    // Identification's JEX probe and the organizer's start block.
    bool Connect() { return port.ProbeJex(1, mode_, 5000, "Downloader") && port.ReceiveStartBlock(); }
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const std::string& line : shell.Transcript())
            if (line.find(" message ") != std::string::npos) out.push_back(line);
        return out;
    }

    // First: set before the organizer starts, and the port's clock until the port is closed.
    platform_test::ScopedTimeScale time;
    porter_test::ShellFixture shell;
    simkit::SimProcess sim;
    jex::CJexPort port{shell.Ui()};

private:
    int mode_;
    platform_test::ScopedEnv device_;
};

inline std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace jex_test
