// Latency from a byte arriving on the line to KSDRead returning it, over a pseudo-terminal.
// A far-end thread writes one byte at a time while KSDRead waits on the port; each round
// measures from just before the far end's write to just after KSDRead returns.
//   ksd_latency [rounds]     (default 2000)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ksd.h"
#include "platform/dynlib.hpp"
#include "platform/paths.hpp"
#include "platform/serial.hpp"

namespace {

using Steady = std::chrono::steady_clock;

double Percentile(std::vector<double> sorted, double fraction) {
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    platform::SharedLibrary plugin;
    if (!plugin.Load(platform::ProgramFolder() + "/KSRvComm.so")) {
        std::fprintf(stderr, "%s\n", plugin.Error().c_str());
        return 1;
    }
    auto open = reinterpret_cast<decltype(&KSDOpen)>(plugin.Symbol("KSDOpen"));
    auto read = reinterpret_cast<decltype(&KSDRead)>(plugin.Symbol("KSDRead"));
    auto close = reinterpret_cast<decltype(&KSDClose)>(plugin.Symbol("KSDClose"));
    if (!open || !read || !close) {
        std::fprintf(stderr, "KSRvComm.so lacks an entry point\n");
        return 1;
    }
    platform::PseudoTerminal line;
    if (!line.Valid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    setenv("COM1_DEVICE", line.DevicePath().c_str(), 1);
    KSDHANDLE port = open("COM1:baud=19200 parity=N data=8 stop=1");
    if (!port) {
        std::fprintf(stderr, "KSDOpen failed\n");
        return 1;
    }

    std::atomic<int> round{-1};
    std::vector<Steady::time_point> sent(rounds);
    std::thread farEnd([&] {
        for (int i = 0; i < rounds; ++i) {
            while (round.load() != i) std::this_thread::yield();
            // Let the reader settle into its wait before the byte arrives.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            sent[i] = Steady::now();
            line.Send("x", 1);
        }
    });
    std::vector<double> micros;
    micros.reserve(rounds);
    for (int i = 0; i < rounds; ++i) {
        round.store(i);
        char byte = 0;
        uint32_t count = 0;
        if (read(port, &byte, 1, 1, &count, 5000) != 1 || count != 1) {
            std::fprintf(stderr, "KSDRead failed in round %d\n", i);
            return 1;
        }
        const auto received = Steady::now();
        micros.push_back(std::chrono::duration<double, std::micro>(received - sent[i]).count());
    }
    farEnd.join();
    close(port);

    std::sort(micros.begin(), micros.end());
    std::printf("rounds %d  median %.1f us  p90 %.1f us  p99 %.1f us  max %.1f us\n", rounds, Percentile(micros, 0.5),
                Percentile(micros, 0.9), Percentile(micros, 0.99), micros.back());
    return 0;
}
