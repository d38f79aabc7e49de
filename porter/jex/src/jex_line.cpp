// The JEX port's line on platform::SerialPort: waits cut into slices with the idle call
// between them.
#include "jex/jex_line.hpp"

#include <algorithm>

namespace jex {

bool JexLine::Open(const std::string& portName, platform::OpenFailure* failure) {
    bytesRead_ = bytesWritten_ = 0;
    return port_.Open(portName, failure);
}

void JexLine::Close() {
    if (!port_.IsOpen()) return;
    port_.SetModemLines(false, true);
    port_.Close();
}

int JexLine::Slice(const platform::Deadline& deadline) {
    int remaining = deadline.RemainingForPoll();
    return remaining < 0 ? kIdleIntervalMs : std::min(remaining, kIdleIntervalMs);
}

long JexLine::ReadNow(void* buffer, size_t size) {
    const ssize_t got = port_.ReadAvailable(buffer, size);
    if (got > 0) bytesRead_ += static_cast<uint64_t>(got);
    return static_cast<long>(got);
}

LineStatus JexLine::WaitInput(const platform::Deadline& deadline, const IdleFn& idle) {
    for (;;) {
        if (idle && !idle()) return LineStatus::Stopped;
        if (port_.InputQueued() > 0) return LineStatus::Ok;
        if (deadline.Expired()) return LineStatus::TimedOut;
        switch (port_.WaitInput(Slice(deadline), {})) {
            case platform::WaitResult::Ready: {
                if (port_.InputQueued() > 0) return LineStatus::Ok;
                break;
            }
            case platform::WaitResult::HungUp: return LineStatus::HungUp;
            case platform::WaitResult::Failed: return LineStatus::Failed;
            case platform::WaitResult::Woken:
            case platform::WaitResult::TimedOut: break;
        }
    }
}

LineStatus JexLine::WriteAll(const void* data, size_t size, const platform::Deadline& deadline, const IdleFn& idle) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t written = port_.WriteAvailable(bytes + done, size - done);
        if (written < 0) return LineStatus::Failed;
        done += static_cast<size_t>(written);
        bytesWritten_ += static_cast<uint64_t>(written);
        if (done == size) break;
        if (idle && !idle()) return LineStatus::Stopped;
        if (deadline.Expired()) return LineStatus::TimedOut;
        switch (port_.WaitOutputRoom(Slice(deadline), {})) {
            case platform::WaitResult::HungUp: return LineStatus::HungUp;
            case platform::WaitResult::Failed: return LineStatus::Failed;
            default: break;
        }
    }
    return LineStatus::Ok;
}

LineStatus JexLine::WaitDrained(const platform::Deadline& deadline, const IdleFn& idle) {
    for (;;) {
        int queued = port_.OutputQueued();
        if (queued < 0) return LineStatus::Failed;
        if (queued == 0) return LineStatus::Ok;
        if (idle && !idle()) return LineStatus::Stopped;
        if (deadline.Expired()) return LineStatus::TimedOut;
        platform::Deadline slice(static_cast<uint32_t>(Slice(deadline)));
        switch (port_.WaitDrained(slice, {})) {
            case platform::WaitResult::HungUp: return LineStatus::HungUp;
            case platform::WaitResult::Failed: return LineStatus::Failed;
            default: break;
        }
    }
}

}  // namespace jex
