// Pseudo-terminals: the far end of a line for tests, the simulator and the demo.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/serial.hpp"

namespace platform {

// The far end of the line keeps real time whatever clock the suite runs on, so it waits with
// plain poll().

PseudoTerminal::PseudoTerminal() {
    // If any step fails, the constructor returns without storing a descriptor, and what it opened
    // is closed.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return;
    }
    // Holding the slave open keeps the master from reading a hang-up between the times the code
    // under test opens and closes the device.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return;
    }
    // The master is made non-blocking so that Send and Receive can loop on EAGAIN and wait with
    // poll.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    keepOpen_ = slave;
    devicePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
    CloseMaster();
    if (keepOpen_ >= 0) close(keepOpen_);
}

void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

// Writes everything, waiting up to 2 s each time the master cannot take more. Returns false on a
// write error or when that wait runs out.
bool PseudoTerminal::Send(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t put = write(master_, bytes, size);
        if (put > 0) {
            bytes += put;
            size -= static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) return false;
        pollfd pfd{master_, POLLOUT, 0};
        if (poll(&pfd, 1, 2000) <= 0) return false;
    }
    return true;
}

std::string PseudoTerminal::Receive(size_t count, int timeoutMs) {
    using Steady = std::chrono::steady_clock;
    // Returns what arrived, which may be fewer than `count` after the timeout, a hang-up or an
    // error.
    const auto end = Steady::now() + std::chrono::milliseconds(timeoutMs);
    std::string received;
    char buffer[4096];
    while (received.size() < count) {
        const size_t want = std::min(sizeof buffer, count - received.size());
        const ssize_t got = read(master_, buffer, want);
        if (got > 0) {
            received.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // A read of 0, or any error other than EAGAIN (such as EIO once no slave is open), ends
        // the loop.
        if (got == 0 || errno != EAGAIN) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
        if (left <= 0) break;
        pollfd pfd{master_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
    }
    return received;
}

}  // namespace platform
