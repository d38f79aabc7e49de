// Wake events and deadlines on the current clock.
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/clock.hpp"
#include "platform/serial.hpp"

namespace platform {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) close(fd_);
}

bool WakeEvent::Set() {
    const uint64_t one = 1;
    for (;;) {
        if (write(fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return true;
        if (errno != EINTR) return false;
    }
}

bool WakeEvent::IsSet() const {
    // A look, not a wait: the clock plays no part.
    pollfd pfd{fd_, POLLIN, 0};
    return poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN) != 0;
}

bool WakeEvent::TakeIfSet() {
    uint64_t value = 0;
    for (;;) {
        if (read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) return true;
        if (errno != EINTR) return false;  // EAGAIN: not set, or another thread took it
    }
}

Deadline::Deadline(uint32_t timeoutMs) : start_(TickMs()), timeoutMs_(timeoutMs) {}

bool Deadline::Expired() const {
    return !Unlimited() && TickMs() - start_ >= timeoutMs_;
}

int Deadline::RemainingForPoll() const {
    if (Unlimited()) return -1;
    const uint32_t elapsed = TickMs() - start_;
    if (elapsed >= timeoutMs_) return 0;
    const uint32_t left = timeoutMs_ - elapsed;
    return left > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
}

}  // namespace platform
