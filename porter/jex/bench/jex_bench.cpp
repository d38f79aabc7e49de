// Loads a DM data section into organizer-sim with paced lines over the docking station and
// compares the time with the bound the line rate and the required pauses set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "jex/jex_port.hpp"
#include "dialogs/porter_ui.hpp"
#include "dialogs/resources.hpp"
#include "simkit/sim_process.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Header lines, then numbered memo lines until within 80 bytes of size; the resize pads or cuts to
// size - 1, and the final 0x1A makes the payload exactly size bytes (204800 for the default).
std::string Payload(size_t size) {
    std::string data = "Velta Download Data V1.0\r\n\"C\",\"M\",\" \"\r\n\"I\",\"CGR1\",\"QMEM\"\r\n";
    for (size_t i = 0; data.size() + 80 < size; ++i)
        data += "\"D\",\"\",\"memo " + std::to_string(i) + " " + std::string(50, static_cast<char>('a' + i % 26)) +
                "\"\r\n";
    data.resize(size - 1, ' ');
    return data + "\x1A";
}

}  // namespace

int main(int argc, char** argv) {
    // The optional argument is in KiB: "64" gives 65536 bytes; without one, 200 KiB.
    const size_t size = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) * 1024 : 200 * 1024;
    simkit::SimProcess sim({"--personality", "dm208", "--path", "docking", "--pace"});
    setenv("COM1_DEVICE", sim.Device().c_str(), 1);
    setenv(ui::kTranscriptVariable, "/dev/null", 1);

    std::unique_ptr<ui::Ui> ui = ui::CreateUi(ui::Backend::Batch);
    porter::CResources resources;
    porter::CPorterUi porterUi(*ui, resources);
    jex::CJexPort port(porterUi);
    const std::string payload = Payload(size);

    // The run stops with status 1 at the first step that fails.
    if (!port.ProbeJex(1, jex::kDocking, 10000, "Downloader") || !port.ReceiveStartBlock()) return 1;
    std::string info;
    if (!port.ReceiveSystemInformation(info) || port.Memory() != 1) return 1;
    // Counters and the clock start after identification, so only the rate change and the download
    // are timed.
    const uint64_t before = port.BytesRead() + port.BytesWritten();
    const uint64_t pausedBefore = port.PausedMs();
    const Clock::time_point start = Clock::now();
    if (!port.SetBaud(38400)) return 1;
    // Bytes counted up to here went at the old rate; the rest at 38400.
    const uint64_t atNewRate = port.BytesRead() + port.BytesWritten();
    if (port.Download(payload) != 1) return 1;
    const double took = Seconds(Clock::now() - start);
    const uint64_t after = port.BytesRead() + port.BytesWritten();
    const double pauses = static_cast<double>(port.PausedMs() - pausedBefore) / 1000.0;
    port.Reset();
    port.Close();
    simkit::Json record = sim.Stop();
    // A run with any violation recorded by the simulator fails, whatever the time.
    if (record["violations"].size() != 0) {
        std::printf("the organizer recorded protocol violations\n");
        return 1;
    }

    // The rate change itself goes at 9600 (about 960 bytes a second), the rest at 38400.
    const double slow = static_cast<double>(atNewRate - before);
    const double fast = static_cast<double>(after - atNewRate);
    // Bytes both ways are added as if sent one after another: 204800 fast bytes alone give 204800
    // / 3840 ≈ 53.3 s, before the slow part and the pauses.
    const double bound10 = slow / 960.0 + fast / 3840.0 + pauses;
    const double bound11 = slow / (9600.0 / 11) + fast / (38400.0 / 11) + pauses;
    std::printf("payload %zu bytes; bytes both ways %.0f at 9600, %.0f at 38400; pauses %.1f s\n", payload.size(), slow,
                fast, pauses);
    std::printf("time %.2f s\n", took);
    // A ratio near 1 means the load kept the line busy; well above 1 means time lost outside the
    // line rate and pauses.
    std::printf("bound at 10 bits a byte (3,840 B/s) %.2f s: %.3f x\n", bound10, took / bound10);
    std::printf("bound at 11 bits a byte (odd parity, 3,491 B/s) %.2f s: %.3f x\n", bound11, took / bound11);
    return 0;
}
