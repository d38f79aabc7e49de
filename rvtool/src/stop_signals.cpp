// Signal handlers that only raise an event the watching thread waits on.
#include "stop_signals.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <unistd.h>

namespace rvtool {

namespace {

// A signal handler can reach nothing but process-wide values: the event's descriptor.
std::atomic<int> g_stopFd{-1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

extern "C" void OnStopSignal(int) {
    int fd = g_stopFd.load();
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t written = write(fd, &one, sizeof one);
    (void)written;
}

}  // namespace

StopSignals::StopSignals() {
    g_stopFd = event_.Fd();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_stopFd = -1;
}

}  // namespace rvtool
