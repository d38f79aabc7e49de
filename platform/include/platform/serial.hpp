#pragma once
// Serial ports: naming (COM<n> to a device), exclusive open, line settings, queues, and
// transfers that wake on bytes, on a signal from another thread, or at a deadline.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

class SessionRecorder;

// ---------------------------------------------------------------------------------------------
// Wake-up signal

// A signal that one thread sets and a wait on another thread sees: an eventfd that stays set
// until someone clears it. Used as an auto-reset event (the wait that sees it takes it with
// TakeIfSet) or as a manual-reset one (IsSet, Clear).
class WakeEvent {
public:
    WakeEvent();  // check Valid()
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Set();
    bool IsSet() const;
    // Clears the signal; true when it was set. Of two threads racing, exactly one gets true.
    bool TakeIfSet();
    void Clear() { TakeIfSet(); }

private:
    int fd_ = -1;
};

// A time limit measured on the current clock. 0xFFFFFFFF means no limit.
class Deadline {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    explicit Deadline(uint32_t timeoutMs);
    bool Unlimited() const { return timeoutMs_ == kNoLimit; }
    bool Expired() const;
    // Milliseconds left as a poll() time-out: -1 without limit, 0 when expired.
    int RemainingForPoll() const;

private:
    uint32_t start_;
    uint32_t timeoutMs_;
};

// ---------------------------------------------------------------------------------------------
// Port names

// The number of a name "COM<n>" (any case, n a positive decimal number); nothing otherwise.
std::optional<int> ComPortNumber(std::string_view name);

enum class PortSource { None, Environment, Settings, Detected, Path };

struct ResolvedPort {
    std::string device;  // empty when the name stands for no device
    PortSource source = PortSource::None;
};

// Serial devices present, in the order COM1, COM2, ... take them: USB adapters
// (ttyUSB*, then ttyACM*, each by number), then built-in ports (ttyS*) that have hardware
// behind them. The folders can be replaced for tests.
std::vector<std::string> DetectSerialDevices(const std::string& deviceFolder, const std::string& sysTtyFolder);
// The same in the folders that port names are resolved with: /dev and /sys/class/tty.
std::vector<std::string> DetectSerialDevices();
// For tests: resolve port names with devices detected in these folders instead (empty strings
// restore the system's). Not to be called while another thread resolves port names.
void SetDetectionFolders(const std::string& deviceFolder, const std::string& sysTtyFolder);

// The stable name of a device under <device folder>/serial/by-id (the USB adapter's maker,
// model and serial number, which stay when it is plugged into another socket); empty when
// none links to it.
std::string StableSerialName(const std::string& device);

// The device a port name stands for. "COM<n>": environment variable COM<n>_DEVICE, then key
// COM<n> of section [Ports] in Porter.ini, then the n-th detected device. An absolute path
// stands for itself. Anything else stands for nothing.
ResolvedPort ResolvePort(std::string_view portName);

// Which device each of COM1..COM<highest> stands for (for showing to the user).
struct ComPortEntry {
    int number = 0;
    ResolvedPort port;
};
std::vector<ComPortEntry> ListComPorts(int highest = 9);
// "environment", "Porter.ini", "detected", "path" or "none".
const char* PortSourceName(PortSource source);

// ---------------------------------------------------------------------------------------------
// Line settings

enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

struct LineSettings {
    uint32_t baudRate = 19200;  // any rate; rates POSIX lacks go through termios2
    uint8_t dataBits = 8;       // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool dtr = true;
    bool rts = true;
};

// The line as the kernel reports it (for a pseudo-terminal also readable on the master side).
struct LineReport {
    uint32_t baudRate = 0;
    uint8_t dataBits = 0;
    bool parityEnabled = false;
    bool parityOdd = false;
    bool parityStick = false;  // mark/space parity
    bool twoStopBits = false;
    bool parityChecking = false;
    bool raw = false;          // no line editing, echo, signals, output processing, CR/NL mapping
    bool flowControl = false;  // RTS/CTS or XON/XOFF in either direction
    bool ignoreModemLines = false;
    bool readNeverBlocks = false;  // VMIN 0, VTIME 0
};
std::optional<LineReport> ReadLineReport(int fd);

// ---------------------------------------------------------------------------------------------
// The port

enum class OpenError { None, NotFound, PermissionDenied, InUse, NotSerial, Other };

struct OpenFailure {
    OpenError error = OpenError::None;
    std::string message;  // for the user: names the device and, when it helps, the fix
};

enum class Queues { Input = 1, Output = 2, Both = 3 };

// Line errors seen since the last look (bits may be OR-ed together).
enum LineErrorFlags : uint32_t {
    kLineOverrun = 0x02,
    kLineParity = 0x04,
    kLineFraming = 0x08,
    kLineBreak = 0x10,
    kLineBufferOverrun = 0x100,
};

// ---------------------------------------------------------------------------------------------
// Transfers: the one loop that moves bytes and waits

// A wake event that a transfer watches. `take`: the transfer that sees it clears it, so it
// ends exactly one transfer (an auto-reset use: a break). Otherwise it stays set and ends every
// transfer that watches it (a manual-reset use: a close, a cancel).
struct Wake {
    WakeEvent* event = nullptr;  // never null
    bool take = false;
};

// How often the idle callback runs, by default, while a transfer waits.
inline constexpr uint32_t kIdleIntervalMs = 50;

// What a transfer watches besides the line.
struct TransferWaits {
    TransferWaits() = default;
    explicit TransferWaits(std::span<const Wake> wakeList, std::function<void()> idleCall = {},
                           uint32_t intervalMs = kIdleIntervalMs)
        : wakes(wakeList), idle(std::move(idleCall)), idleIntervalMs(intervalMs) {}

    // At most 7, looked at in this order before every attempt, so a transfer that one of them
    // ends took no bytes after it was set. A wait wakes at once when one is set.
    std::span<const Wake> wakes;
    // Runs on the calling thread while the transfer waits, once every idleIntervalMs of the
    // current clock counted from the start of the call (a wait is cut into slices no longer
    // than that), never during an attempt and not once the deadline has passed. Meant for
    // pumping a user interface: it may set one of the wakes (a Cancel button), and the
    // transfer then ends as soon as the callback returns, with no bytes taken after it.
    // Bytes that arrive meanwhile wait in the kernel's queue, so time spent here is not lost
    // data, only a later look at the line.
    std::function<void()> idle;
    uint32_t idleIntervalMs = kIdleIntervalMs;
};

enum class TransferEnd {
    Complete,    // everything asked for moved
    TimedOut,    // the deadline passed first (a deadline already passed: before any attempt)
    Woken,       // TransferResult::wake names the wake
    HungUp,      // the far end or the device is gone (and, for reads, nothing is left)
    Failed,      // the device refused the read, write or count; TransferResult::error
    WaitFailed,  // the wait itself failed; TransferResult::error
};

struct TransferResult {
    size_t bytes = 0;  // moved by this call, however it ended (for AwaitInput: bytes queued)
    TransferEnd end = TransferEnd::Failed;
    size_t wake = 0;  // index into TransferWaits::wakes when Woken
    int error = 0;    // errno when Failed or WaitFailed
    bool Complete() const { return end == TransferEnd::Complete; }
};

// Waits only for a wake (or the deadline), running the idle callback meanwhile; Woken or
// TimedOut, never Complete.
TransferResult AwaitWake(const Deadline& deadline, const TransferWaits& waits);

// One open serial device, held exclusively from Open to Close (or destruction). Reads, writes
// and waits may run on two threads at once (one reading, one writing); Close must not run
// while another thread uses the port.
class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens a port name (see ResolvePort) for reading and writing and claims it exclusively
    // against this and every other process. Applies no line settings, asks the device for
    // low latency where it supports it.
    bool Open(std::string_view portName, OpenFailure* failure = nullptr);
    // Opens as above and applies the line settings (see Configure); a port whose settings
    // fail is closed again.
    bool Open(std::string_view portName, const LineSettings& settings, OpenFailure* failure = nullptr);
    // Releases the claim and closes. Safe on a closed port.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Device() const { return device_; }
    int Fd() const { return fd_; }

    // Raw binary mode with the given settings: parity checking on exactly when parity is not
    // None, no flow control, modem lines ignored, DTR and RTS as given. Devices that lack
    // parity or modem lines (pseudo-terminals) are not a failure.
    bool Configure(const LineSettings& settings);
    bool SetBaudRate(uint32_t baudRate);
    bool SetModemLines(bool dtr, bool rts);
    bool Purge(Queues which);
    // Bytes waiting to be read / not yet sent; -1 on failure.
    int InputQueued() const;
    int OutputQueued() const;

    // Transfers. Each runs the loop: deadline passed? a wake set? one attempt on the device;
    // done? else wait (poll() on the device and the wakes, on the current clock; a deadline
    // without limit and no idle callback waits without the clock) and go round. A byte
    // arriving, room appearing or a wake being set ends the wait at once; there are no
    // polling steps. A read and a write may run on two threads at once.
    //
    // Reads up to `size` bytes, returning once at least `atLeast` (at most `size`) have come.
    // atLeast 1: whatever arrives first; atLeast == size: a whole frame; atLeast 0: what is
    // there now. Bytes read before a time-out or wake are in the buffer and counted.
    TransferResult Read(void* buffer, size_t size, size_t atLeast, const Deadline& deadline,
                        const TransferWaits& waits = {});
    // Writes all `size` bytes; bytes counts what went out however the call ended.
    TransferResult Write(const void* data, size_t size, const Deadline& deadline, const TransferWaits& waits = {});
    // Waits until input is queued, taking none of it; bytes is the count queued.
    TransferResult AwaitInput(const Deadline& deadline, const TransferWaits& waits = {}) const;
    // Waits until every queued byte has gone out. The kernel signals no "queue empty", so each
    // wait lasts as long as the queued bytes take at the line's rate (not fixed steps).
    TransferResult Drain(const Deadline& deadline, const TransferWaits& waits = {}) const;
    // Waits until the device hangs up (HungUp), for a thread that watches the line.
    TransferResult AwaitHangUp(const Deadline& deadline, const TransferWaits& waits = {}) const;

    // Line errors counted by the device since the previous call (0 where the device keeps no
    // counts). Not to be called from two threads at once.
    uint32_t TakeLineErrors();

    // When this process records its sessions (see session_recording.hpp): the `count` bytes
    // after `prefix` are a secret and are masked in the recording. Nothing otherwise.
    void MaskInRecording(std::span<const uint8_t> prefix, size_t count);

private:
    // The single non-blocking attempts beneath the transfers: the count moved (0 when the
    // device has no bytes or no room now), -1 on failure.
    ssize_t ReadAvailable(void* buffer, size_t size);
    ssize_t WriteAvailable(const void* data, size_t size);
    // How long the bytes now queued take to go out at the line's rate (at least 1 ms); -1 when
    // the line cannot be read.
    int DrainTimeMs(int queued) const;

    int fd_ = -1;
    std::string device_;
    uint32_t baudRate_ = 0;
    struct Counts {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    } lastCounts_;
    // Present only while this process records its sessions.
    std::unique_ptr<SessionRecorder> recorder_;
};

// What lets this user open a device that refused permission, in commands to type: joining
// the device's group, or for a device of root alone a udev rule (the suite's installed one
// when it is there) and the group dialout. Empty when the device cannot be looked at.
std::string PermissionFix(const std::string& device);
// This user's login name, as usermod wants it ("$USER" when it cannot be found).
std::string UserName();

// Opens a port only to see that it is there and free, and closes it again.
bool TestPort(std::string_view portName, OpenFailure* failure = nullptr);

// ---------------------------------------------------------------------------------------------
// Pseudo-terminals (the far end of the line for tests, the simulator and the demo)

class PseudoTerminal {
public:
    PseudoTerminal();  // check Valid()
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Valid() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    // The device path that a port opens (the slave side).
    const std::string& DevicePath() const { return devicePath_; }
    // Closes the master side: the slave side sees a hang-up.
    void CloseMaster();

    // Writes all bytes to the line; false on failure.
    bool Send(const void* data, size_t size);
    bool Send(std::string_view bytes) { return Send(bytes.data(), bytes.size()); }
    // Reads exactly `count` bytes, waiting up to timeoutMs (real time) for them.
    std::string Receive(size_t count, int timeoutMs = 2000);
    // What the port side set, as the kernel shows it from the master side.
    std::optional<LineReport> Line() const { return ReadLineReport(master_); }

private:
    int master_ = -1;
    int keepOpen_ = -1;  // holds the slave open so the master never sees a hang-up first
    std::string devicePath_;
};

}  // namespace platform
