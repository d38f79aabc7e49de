// Ctrl-C while a dialog is open: caught while a guard lives, taken once by the back-end.
#include "interrupt.hpp"

#include <atomic>
#include <csignal>
#include <mutex>

namespace ui::detail {
namespace {

// The signal disposition is process-wide, so the state that goes with it is too.
std::atomic<bool> interrupted{false};
std::mutex guardMutex;
int guards = 0;
struct sigaction previous {};

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

}  // namespace

InterruptGuard::InterruptGuard() {
    std::lock_guard lock(guardMutex);
    if (guards++ == 0) {
        interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous);
    }
}

InterruptGuard::~InterruptGuard() {
    std::lock_guard lock(guardMutex);
    if (--guards == 0) sigaction(SIGINT, &previous, nullptr);
}

bool TakeInterrupt() {
    return interrupted.exchange(false);
}

}  // namespace ui::detail
