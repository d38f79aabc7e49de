#pragma once
// The JEX port's line: open, settings, purge and the waiting reads and writes, each wait
// calling an idle function (the user interface) at least every kJexTimings.pumpIntervalMs so that Cancel
// is noticed promptly. Everything above it speaks in bytes, deadlines and idle callbacks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "jex/jex_timings.hpp"
#include "platform/serial.hpp"

namespace jex {

enum class LineStatus { Ok, TimedOut, Stopped, HungUp, Failed };

// Called while waiting; false stops the wait (Stopped).
using IdleFn = std::function<bool()>;

class JexLine {
public:
    // Opens the port name and claims it; applies no settings.
    bool Open(const std::string& portName, platform::OpenFailure* failure = nullptr);
    // Opens and claims it with the line settings; closed again when they fail.
    bool Open(const std::string& portName, const platform::LineSettings& settings);
    // Drops DTR and closes. Safe when closed.
    void Close();
    bool IsOpen() const { return port_.IsOpen(); }
    const std::string& Device() const { return port_.Device(); }

    bool Configure(const platform::LineSettings& settings) { return port_.Configure(settings); }
    bool SetRate(uint32_t baudRate) { return port_.SetBaudRate(baudRate); }
    bool Purge(platform::Queues which) { return port_.Purge(which); }

    // Whatever is there now, at most `size` bytes, never blocking: count, 0 when nothing, -1
    // on failure.
    long ReadNow(void* buffer, size_t size);
    // Waits until at least one byte is queued.
    LineStatus WaitInput(const platform::Deadline& deadline, const IdleFn& idle);
    // Writes every byte.
    LineStatus WriteAll(const void* data, size_t size, const platform::Deadline& deadline, const IdleFn& idle);
    // Waits until the deadline (a pause), pumping; Ok once it has passed.
    LineStatus Pause(const platform::Deadline& deadline, const IdleFn& idle);
    // Waits until the output queue has gone out.
    LineStatus WaitDrained(const platform::Deadline& deadline, const IdleFn& idle);

    // Bytes moved since the port was opened (for the benchmark's line-rate bound).
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
    // The line's waits with the idle function; a false answer sets the stop wake.
    platform::TransferWaits Waits(const IdleFn& idle);
    static LineStatus StatusOf(const platform::TransferResult& result);

    platform::SerialPort port_;
    platform::WakeEvent stop_;
    platform::Wake stopWake_{&stop_, true};
    uint64_t bytesRead_ = 0;
    uint64_t bytesWritten_ = 0;
};

}  // namespace jex
