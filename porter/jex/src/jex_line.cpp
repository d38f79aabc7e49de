// The JEX port's line on platform::SerialPort's transfers: the idle function runs between
// waits, and its "stop" ends the transfer through a wake event.
#include "jex/jex_line.hpp"

namespace jex {

bool JexLine::Open(const std::string& portName, platform::OpenFailure* failure) {
    bytesRead_ = bytesWritten_ = 0;
    return port_.Open(portName, failure);
}

bool JexLine::Open(const std::string& portName, const platform::LineSettings& settings) {
    bytesRead_ = bytesWritten_ = 0;
    return port_.Open(portName, settings);
}

void JexLine::Close() {
    if (!port_.IsOpen()) return;
    port_.SetModemLines(false, true);
    port_.Close();
}

platform::TransferWaits JexLine::Waits(const IdleFn& idle) {
    stop_.Clear();
    return platform::TransferWaits(
        std::span<const platform::Wake>(&stopWake_, 1),
        [this, &idle] {
            if (idle && !idle()) stop_.Set();
        },
        kJexTimings.pumpIntervalMs);
}

LineStatus JexLine::StatusOf(const platform::TransferResult& result) {
    switch (result.end) {
        case platform::TransferEnd::Complete:
            return LineStatus::Ok;
        case platform::TransferEnd::TimedOut:
            return LineStatus::TimedOut;
        case platform::TransferEnd::Woken:
            return LineStatus::Stopped;
        case platform::TransferEnd::HungUp:
            return LineStatus::HungUp;
        case platform::TransferEnd::Failed:
        case platform::TransferEnd::WaitFailed:
            return LineStatus::Failed;
    }
    return LineStatus::Failed;
}

long JexLine::ReadNow(void* buffer, size_t size) {
    const platform::TransferResult result =
        port_.Read(buffer, size, 0, platform::Deadline(platform::Deadline::kNoLimit));
    bytesRead_ += result.bytes;
    if (result.end == platform::TransferEnd::Failed || result.end == platform::TransferEnd::WaitFailed) return -1;
    return static_cast<long>(result.bytes);
}

LineStatus JexLine::WaitInput(const platform::Deadline& deadline, const IdleFn& idle) {
    if (idle && !idle()) return LineStatus::Stopped;
    return StatusOf(port_.AwaitInput(deadline, Waits(idle)));
}

LineStatus JexLine::WriteAll(const void* data, size_t size, const platform::Deadline& deadline, const IdleFn& idle) {
    const platform::TransferResult result = port_.Write(data, size, deadline, Waits(idle));
    bytesWritten_ += result.bytes;
    return StatusOf(result);
}

LineStatus JexLine::Pause(const platform::Deadline& deadline, const IdleFn& idle) {
    if (idle && !idle()) return LineStatus::Stopped;
    const platform::TransferResult result = platform::AwaitWake(deadline, Waits(idle));
    return result.end == platform::TransferEnd::TimedOut ? LineStatus::Ok : LineStatus::Stopped;
}

LineStatus JexLine::WaitDrained(const platform::Deadline& deadline, const IdleFn& idle) {
    return StatusOf(port_.Drain(deadline, Waits(idle)));
}

}  // namespace jex
