// Wake events, deadlines on the current clock, and the single-step waits on a port.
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

WaitResult SerialPort::Wait(short events, int timeoutMs, std::initializer_list<const WakeEvent*> wakes,
                            size_t* woken) const {
    pollfd fds[8];
    nfds_t count = 0;
    if (wakes.size() + 1 > sizeof fds / sizeof fds[0]) return WaitResult::Failed;
    fds[count++] = pollfd{fd_, events, 0};
    for (const WakeEvent* wake : wakes) fds[count++] = pollfd{wake->Fd(), POLLIN, 0};

    const int ready = CurrentClock().Poll(fds, count, timeoutMs);
    if (ready < 0) return errno == EINTR ? WaitResult::Ready : WaitResult::Failed;
    if (ready == 0) return WaitResult::TimedOut;
    for (nfds_t i = 1; i < count; ++i) {
        if (fds[i].revents & POLLIN) {
            if (woken) *woken = i - 1;
            return WaitResult::Woken;
        }
    }
    if (fds[0].revents & POLLNVAL) return WaitResult::Failed;
    // A hung-up line polls ready for ever; only bytes still queued are worth a read.
    if ((fds[0].revents & (POLLHUP | POLLERR)) && InputQueued() <= 0) return WaitResult::HungUp;
    return WaitResult::Ready;
}

WaitResult SerialPort::WaitInput(int timeoutMs, std::initializer_list<const WakeEvent*> wakes, size_t* woken) const {
    return Wait(POLLIN, timeoutMs, wakes, woken);
}

WaitResult SerialPort::WaitOutputRoom(int timeoutMs, std::initializer_list<const WakeEvent*> wakes,
                                      size_t* woken) const {
    return Wait(POLLOUT, timeoutMs, wakes, woken);
}

}  // namespace platform
