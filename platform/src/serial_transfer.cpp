// The one transfer loop of the serial port: attempt, then wait on the device and the wake
// events until done, a deadline, a wake or a hang-up, running the caller's idle callback.
#include <cerrno>
#include <optional>
#include <poll.h>

#include "platform/clock.hpp"
#include "platform/serial.hpp"
#include "platform/session_recording.hpp"

namespace platform {

namespace {

constexpr size_t kMostWakes = 7;

enum class Step { Done, Again, Failed, HungUp };

// What a round's wait watches on the device.
struct DeviceWait {
    const SerialPort* port = nullptr;  // null: the device plays no part
    short events = 0;                  // POLLIN, POLLOUT, or 0 for a hang-up alone
    bool hangUpOnlyWhenEmpty = false;  // reads: bytes still queued are worth an attempt
    int longestMs = -1;                // a bound on one wait, for conditions poll() cannot see; -1 none
};

std::optional<size_t> SeenWake(std::span<const Wake> wakes) {
    for (size_t i = 0; i < wakes.size(); ++i) {
        WakeEvent& event = *wakes[i].event;
        if (wakes[i].take ? event.TakeIfSet() : event.IsSet()) return i;
    }
    return std::nullopt;
}

int ShorterTimeout(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// A wait without a limit has nothing to time, so it leaves the clock out.
int PollWithoutLimit(pollfd* fds, nfds_t count) {
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

// `attempt(result, device)` makes one non-blocking try, counts what moved in result.bytes and
// may change the device wait for the next round.
template <class Attempt>
TransferResult RunTransfer(const Deadline& deadline, const TransferWaits& waits, DeviceWait device, Attempt attempt) {
    TransferResult result;
    if (waits.wakes.size() > kMostWakes) {
        result.error = EINVAL;
        return result;
    }
    pollfd fds[kMostWakes + 1];
    const nfds_t count = 1 + waits.wakes.size();
    for (size_t i = 0; i < waits.wakes.size(); ++i) {
        fds[i + 1] = pollfd{waits.wakes[i].event->Fd(), POLLIN, 0};
    }
    const uint32_t interval = waits.idleIntervalMs > 0 ? waits.idleIntervalMs : 1;
    uint32_t lastIdle = TickMs();
    for (;;) {
        if (deadline.Expired()) {
            result.end = TransferEnd::TimedOut;
            return result;
        }
        if (const auto wake = SeenWake(waits.wakes)) {
            result.end = TransferEnd::Woken;
            result.wake = *wake;
            return result;
        }
        switch (attempt(result, device)) {
            case Step::Done:
                result.end = TransferEnd::Complete;
                return result;
            case Step::Failed:
                result.end = TransferEnd::Failed;
                return result;
            case Step::HungUp:
                result.end = TransferEnd::HungUp;
                return result;
            case Step::Again:
                break;
        }

        int timeoutMs = ShorterTimeout(deadline.RemainingForPoll(), device.longestMs);
        if (waits.idle) {
            const uint32_t since = TickMs() - lastIdle;
            timeoutMs = ShorterTimeout(timeoutMs, since >= interval ? 0 : static_cast<int>(interval - since));
        }
        fds[0] = pollfd{device.port ? device.port->Fd() : -1, device.events, 0};
        for (nfds_t i = 1; i < count; ++i) fds[i].revents = 0;
        const int ready = timeoutMs < 0 ? PollWithoutLimit(fds, count) : CurrentClock().Poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            result.end = TransferEnd::WaitFailed;
            result.error = errno;
            return result;
        }
        if (ready > 0 && (fds[0].revents & POLLNVAL)) {
            result.end = TransferEnd::WaitFailed;
            result.error = EBADF;
            return result;
        }
        // A hung-up line polls ready for ever; only bytes still queued are worth a read.
        if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
            if (!device.hangUpOnlyWhenEmpty || device.port->InputQueued() <= 0) {
                result.end = TransferEnd::HungUp;
                return result;
            }
        }
        // Past the deadline the transfer ends at the top of the loop; idle time is over.
        if (waits.idle && TickMs() - lastIdle >= interval && !deadline.Expired()) {
            waits.idle();
            lastIdle = TickMs();
        }
    }
}

// A failed read or write: EIO is how a tty says it was hung up.
Step FailedStep(TransferResult& result) {
    result.error = errno;
    return result.error == EIO ? Step::HungUp : Step::Failed;
}

}  // namespace

TransferResult AwaitWake(const Deadline& deadline, const TransferWaits& waits) {
    return RunTransfer(deadline, waits, DeviceWait{}, [](TransferResult&, DeviceWait&) { return Step::Again; });
}

TransferResult SerialPort::Read(void* buffer, size_t size, size_t atLeast, const Deadline& deadline,
                                const TransferWaits& waits) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    const size_t wanted = atLeast < size ? atLeast : size;
    const TransferResult result =
        RunTransfer(deadline, waits, DeviceWait{this, POLLIN, true, -1}, [&](TransferResult& result, DeviceWait&) {
            const ssize_t got = ReadAvailable(bytes + result.bytes, size - result.bytes);
            if (got < 0) return FailedStep(result);
            result.bytes += static_cast<size_t>(got);
            return result.bytes >= wanted ? Step::Done : Step::Again;
        });
    if (recorder_ && result.end == TransferEnd::HungUp) recorder_->HungUp();
    return result;
}

TransferResult SerialPort::Write(const void* data, size_t size, const Deadline& deadline, const TransferWaits& waits) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const TransferResult result =
        RunTransfer(deadline, waits, DeviceWait{this, POLLOUT, false, -1}, [&](TransferResult& result, DeviceWait&) {
            const ssize_t put = WriteAvailable(bytes + result.bytes, size - result.bytes);
            if (put < 0) return FailedStep(result);
            result.bytes += static_cast<size_t>(put);
            return result.bytes == size ? Step::Done : Step::Again;
        });
    if (recorder_ && result.end == TransferEnd::HungUp) recorder_->HungUp();
    return result;
}

TransferResult SerialPort::AwaitInput(const Deadline& deadline, const TransferWaits& waits) const {
    return RunTransfer(deadline, waits, DeviceWait{this, POLLIN, true, -1}, [&](TransferResult& result, DeviceWait&) {
        const int queued = InputQueued();
        if (queued < 0) return FailedStep(result);
        result.bytes = static_cast<size_t>(queued);
        return queued > 0 ? Step::Done : Step::Again;
    });
}

TransferResult SerialPort::Drain(const Deadline& deadline, const TransferWaits& waits) const {
    // Watches the device for a hang-up only; the queue emptying has no poll() event.
    return RunTransfer(deadline, waits, DeviceWait{this, 0, false, -1},
                       [&](TransferResult& result, DeviceWait& device) {
                           const int queued = OutputQueued();
                           if (queued < 0) return FailedStep(result);
                           if (queued == 0) return Step::Done;
                           device.longestMs = DrainTimeMs(queued);
                           if (device.longestMs < 0) return FailedStep(result);
                           return Step::Again;
                       });
}

TransferResult SerialPort::AwaitHangUp(const Deadline& deadline, const TransferWaits& waits) const {
    return RunTransfer(deadline, waits, DeviceWait{this, 0, false, -1},
                       [](TransferResult&, DeviceWait&) { return Step::Again; });
}

}  // namespace platform
