#pragma once
// The JEX link's line: the serial port, its receive buffer and the waiting reads and writes,
// each wait ending at a platform::Deadline and calling the owner's idle function (the user
// interface) at least every kJexTimings.pumpIntervalMs, so that Cancel is noticed promptly.
// A hang-up or a device error marks the line broken: every later wait fails at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "jex/jex_timings.hpp"
#include "platform/serial.hpp"

namespace jex {

enum class LineStatus { Ok, TimedOut, Stopped, HungUp, Failed };

// Called while waiting; false stops the wait (Stopped).
using IdleFn = std::function<bool()>;

inline constexpr size_t kReceiveBufferSize = 2048;
inline constexpr uint32_t kNoTimeLimit = 0;

// The deadline ms from now on the replaceable clock; kNoTimeLimit sets none.
platform::Deadline DeadlineIn(uint32_t ms);

class JexLine {
public:
    // The idle function of every wait.
    void SetIdle(IdleFn idle) { idle_ = std::move(idle); }

    // Opens the port name and claims it; applies no settings.
    bool Open(const std::string& portName, platform::OpenFailure* failure = nullptr);
    // Opens and claims it with the line settings; closed again when they fail.
    bool Open(const std::string& portName, const platform::LineSettings& settings);
    // Drops DTR and closes. Safe when closed.
    void Close();
    bool IsOpen() const { return port_.IsOpen(); }
    const std::string& Device() const { return port_.Device(); }
    // Whether the line failed for good (hang-up, device error) since it opened.
    bool Broken() const { return broken_; }

    bool Configure(const platform::LineSettings& settings) { return port_.Configure(settings); }
    bool SetRate(uint32_t baudRate) { return port_.SetBaudRate(baudRate); }
    // Purges the driver's queues; purging input also drops the unread bytes.
    void Purge(platform::Queues which);

    // --- reading, through the receive buffer -------------------------------------------------
    // Reads what the driver queued into an empty receive buffer: unread count, 0, or -1.
    int Fill();
    size_t Unread() const { return count_ - pos_; }
    // Waits until an unread byte is there; false on time-out, stop or line failure.
    bool AwaitByte(const platform::Deadline& deadline);
    bool NextByte(uint8_t& byte, const platform::Deadline& deadline);
    // Puts bytes back in front of the unread ones (the probe's call frame).
    bool PutBack(std::string_view bytes);
    // Waits until at least one byte is queued by the driver (nothing is read).
    bool AwaitInput(const platform::Deadline& deadline);

    // --- writing ------------------------------------------------------------------------------
    // Writes every byte.
    bool Write(std::string_view bytes, const platform::Deadline& deadline);
    // Waits until the output queue has gone out.
    bool WaitDrained(const platform::Deadline& deadline);
    // Waits until the deadline (a pause), calling the idle function; Ok once it has passed.
    LineStatus Pause(const platform::Deadline& deadline);

    // Bytes moved since the port was opened (for the benchmark's line-rate bound).
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
    // The line's waits with the idle function; a false answer sets the stop wake.
    platform::TransferWaits Waits();
    static LineStatus StatusOf(const platform::TransferResult& result);
    // True for Ok; a hang-up or failure marks the line broken.
    bool Check(LineStatus status);
    bool Usable() const { return !broken_ && IsOpen(); }
    void Opened();

    platform::SerialPort port_;
    platform::WakeEvent stop_;
    platform::Wake stopWake_{&stop_, true};
    IdleFn idle_;
    bool broken_ = false;
    uint64_t bytesRead_ = 0;
    uint64_t bytesWritten_ = 0;
    // Room for the probe's call frame put back in front of a full buffer.
    std::array<uint8_t, kReceiveBufferSize + 16> buffer_{};
    size_t pos_ = 0;
    size_t count_ = 0;
};

}  // namespace jex
