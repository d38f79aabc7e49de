#pragma once
// A port object on COM1 pointed at a fresh organizer-sim, with a batch user interface. Both
// ends run on shortened time: the organizer through the environment it starts with, the port
// through this process's clock.
#include <memory>
#include <string>
#include <vector>

#include "../../tests/shell_fixture.hpp"
#include "jex/jex_port.hpp"
#include "jex/jex_timings.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "simkit/sim_process.hpp"

namespace jex_test {

inline std::vector<std::string> WithPath(std::vector<std::string> options, int mode) {
    options.push_back("--path");
    options.push_back(mode == jex::kInfrared ? "infrared" : "docking");
    return options;
}

// How much faster time runs for a port on each path. The docking handshake gives the other end
// 1 s to answer an ENQ with SYN (and the organizer gives the PC 3 s to acknowledge a block); at
// the default scale that is 100 ms, and a loaded two-core runner sometimes takes longer to
// schedule the answering side, which then sees the exchange twice and the Load fails. Docking
// therefore runs at the scale that leaves an answer a quarter of a second.
inline constexpr uint32_t kSlowestAnswerMs = 250;
inline constexpr uint32_t kDockingTimeScale = jex::kJexTimings.controlWaitMs / kSlowestAnswerMs;
inline constexpr uint32_t kRealTime = 1;

inline uint32_t TimeScaleFor(int mode) {
    return mode == jex::kDocking ? kDockingTimeScale : platform_test::kTestTimeScale;
}

class SimPort {
public:
    SimPort(std::vector<std::string> options, int mode, const std::string& script = "")
        : SimPort(TimeScaleFor(mode), std::move(options), mode, script) {}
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
