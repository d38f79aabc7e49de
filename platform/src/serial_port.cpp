// Opening and closing a serial device exclusively, its line settings, queues and error counts.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port_holders.hpp"
#include "platform/session_recording.hpp"
#include "serial_line.hpp"

namespace platform {

namespace {

// Unix 98 pseudo-terminal slaves use majors 136 to 143.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    // The major number is taken from bits 8 to 19 of st_rdev. For example, rdev 0x8803 gives major
    // 0x88, which is 136.
    const unsigned int major = (st.st_rdev >> 8) & 0xfff;
    return major >= 136 && major <= 143;
}

// Callers may pass a null failure when they do not want details; the error is then dropped.
void Fail(OpenFailure* failure, OpenError error, std::string message) {
    if (!failure) return;
    failure->error = error;
    failure->message = std::move(message);
}

// Maps errno from open(). Values not listed become Other, and their message is built from
// strerror.
OpenError ErrorOfOpen(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenError::NotFound;
        case EACCES:
        case EPERM:
            return OpenError::PermissionDenied;
        case EBUSY:
            return OpenError::InUse;
        default:
            return OpenError::Other;
    }
}

// The port appears as "COM3 (/dev/ttyUSB0)" when the given name differs from the device path, else
// as the path alone. The extra advice or holder text is added only when it is non-empty.
std::string DescribeOpenError(OpenError error, std::string_view portName, const std::string& device, int errorNumber) {
    const std::string name(portName);
    const std::string what = name == device ? device : name + " (" + device + ")";
    switch (error) {
        case OpenError::NotFound:
            return what + " does not exist.";
        case OpenError::PermissionDenied: {
            const std::string fix = PermissionFix(device);
            return "Access to " + what + " is denied." + (fix.empty() ? "" : " " + fix);
        }
        case OpenError::InUse: {
            const std::string holders = PortHoldersText(FindPortHolders(device));
            return what + " is in use by another program." + (holders.empty() ? "" : " " + holders);
        }
        case OpenError::NotSerial:
            return what + " is not a serial device.";
        default:
            return "Cannot open " + what + ": " + std::strerror(errorNumber) + ".";
    }
}

// Devices that hold received bytes back for a while (USB adapters) pass them on at once.
void AskForLowLatency(int fd) {
    serial_struct info{};
    // Devices that do not answer TIOCGSERIAL are left alone. If the flag is already set, the write
    // is skipped.
    if (ioctl(fd, TIOCGSERIAL, &info) != 0) return;
    if (info.flags & ASYNC_LOW_LATENCY) return;
    info.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &info);  // a refusal leaves the device as it was
}

}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    Close();
}

// The source is left with fd -1, so its destructor and Close no longer touch the descriptor.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(other.fd_),
      device_(std::move(other.device_)),
      lastCounts_(other.lastCounts_),
      recorder_(std::move(other.recorder_)) {
    other.fd_ = -1;
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        // Releases the lock and exclusivity of the port this object held before taking over the
        // other one.
        Close();
        fd_ = other.fd_;
        device_ = std::move(other.device_);
        lastCounts_ = other.lastCounts_;
        recorder_ = std::move(other.recorder_);
        other.fd_ = -1;
    }
    return *this;
}

// If configuration fails, the port is closed again, so the object is never left open with unknown
// line settings.
bool SerialPort::Open(std::string_view portName, const LineSettings& settings, OpenFailure* failure) {
    if (!Open(portName, failure)) return false;
    if (Configure(settings)) return true;
    Fail(failure, OpenError::Other, device_ + ": the line settings cannot be applied.");
    Close();
    return false;
}

bool SerialPort::Open(std::string_view portName, OpenFailure* failure) {
    // Reopening first releases the previous device, its lock and its recorder.
    Close();
    const ResolvedPort port = ResolvePort(portName);
    if (port.device.empty()) {
        Fail(failure, OpenError::NotFound, std::string(portName) + " stands for no serial device.");
        return false;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK keeps open from
    // waiting on the line and makes later reads and writes return at once, which ReadAvailable and
    // WriteAvailable depend on.
    const int fd = open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const OpenError kind = ErrorOfOpen(error);
        Fail(failure, kind, DescribeOpenError(kind, portName, port.device, error));
        return false;
    }
    termios2 line{};
    struct stat st {};
    // Only a character device that answers TCGETS2 counts as serial. Regular files, folders and
    // other character devices end here as NotSerial.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !serial_detail::GetLine(fd, &line)) {
        close(fd);
        Fail(failure, OpenError::NotSerial, DescribeOpenError(OpenError::NotSerial, portName, port.device, 0));
        return false;
    }
    // The advisory lock also holds against a privileged process, which TIOCEXCL does not
    // stop. It comes first: a port held elsewhere must keep its TIOCEXCL.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        // Only EWOULDBLOCK means another descriptor holds the lock; any other flock error is
        // reported as Other.
        const OpenError kind = error == EWOULDBLOCK ? OpenError::InUse : OpenError::Other;
        Fail(failure, kind, DescribeOpenError(kind, portName, port.device, error));
        return false;
    }
    // Once exclusive mode is set, further opens of the tty fail with EBUSY, which ErrorOfOpen maps
    // to InUse.
    ioctl(fd, TIOCEXCL);
    AskForLowLatency(fd);
    fd_ = fd;
    device_ = port.device;
    // The baseline is zeroed so that TakeLineErrors then records the device's current counters as
    // the new baseline.
    lastCounts_ = {};
    TakeLineErrors();  // what the device counted before this open is not ours
    recorder_ = SessionRecorder::ForThisProcess(device_);
    // On success, any earlier failure details are cleared.
    if (failure) *failure = {};
    return true;
}

void SerialPort::Close() {
    // Calling Close on a closed or moved-from object does nothing.
    if (fd_ < 0) return;
    // Exclusivity belongs to the tty and would outlive this descriptor while the far side
    // keeps the device open.
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
    device_.clear();
    // The recorder is told of the close before it is released.
    if (recorder_) recorder_->Closed();
    recorder_.reset();
}

bool SerialPort::Configure(const LineSettings& settings) {
    // Accepts 5 to 8 data bits and a non-zero rate. On refusal errno is set to EINVAL, so callers
    // that read errno see the cause.
    if (settings.dataBits < 5 || settings.dataBits > 8 || settings.baudRate == 0) {
        errno = EINVAL;
        return false;
    }
    termios2 current{};
    // Encoding starts from the device's current record, so fields the settings do not cover keep
    // their values.
    if (!serial_detail::GetLine(fd_, &current)) return false;
    if (!serial_detail::SetLine(fd_, serial_detail::EncodeLine(current, settings))) {
        // A pseudo-terminal has no parity and may say so by refusing the request.
        if (errno != EINVAL || settings.parity == Parity::None || !IsPseudoTerminal(fd_)) {
            return false;
        }
        LineSettings withoutParity = settings;
        withoutParity.parity = Parity::None;
        if (!serial_detail::SetLine(fd_, serial_detail::EncodeLine(current, withoutParity))) {
            return false;
        }
    }
    // The recorder gets the requested settings, parity included, even when the retry dropped
    // parity.
    if (recorder_) recorder_->Settings(settings);
    // Configure succeeds only if the DTR and RTS levels can also be applied.
    return SetModemLines(settings.dtr, settings.rts);
}

bool SerialPort::SetBaudRate(uint32_t baudRate) {
    if (baudRate == 0) {  // rate 0 would hang up the line
        errno = EINVAL;
        return false;
    }
    termios2 line{};
    if (!serial_detail::GetLine(fd_, &line)) return false;
    // Only the speed changes; data bits, parity, stop bits and the other flags keep their current
    // values.
    line.c_cflag &= ~(CBAUD | CIBAUD);
    line.c_cflag |= BOTHER;
    line.c_ospeed = baudRate;
    line.c_ispeed = baudRate;
    if (!serial_detail::SetLine(fd_, line)) return false;
    if (recorder_) recorder_->BaudRate(baudRate);
    return true;
}

bool SerialPort::SetModemLines(bool dtr, bool rts) {
    // With dtr true and rts false, raise is TIOCM_DTR and lower is TIOCM_RTS. Each set goes in its
    // own ioctl, and an empty set is skipped.
    const int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    const int lower = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    for (const auto& [request, bits] : {std::pair{TIOCMBIS, raise}, std::pair{TIOCMBIC, lower}}) {
        if (bits == 0) continue;
        if (ioctl(fd_, request, &bits) != 0) {
            // No modem lines on this device (a pseudo-terminal): nothing to set.
            if (errno == ENOTTY || errno == EINVAL) break;
            return false;
        }
    }
    if (recorder_) recorder_->ModemLines(dtr, rts);
    return true;
}

bool SerialPort::Purge(Queues which) {
    // Any value other than Input or Output flushes both queues.
    const int selector = which == Queues::Input ? TCIFLUSH : which == Queues::Output ? TCOFLUSH : TCIOFLUSH;
    if (ioctl(fd_, TCFLSH, selector) != 0) return false;
    if (recorder_) recorder_->Purged();
    return true;
}

int SerialPort::InputQueued() const {
    int count = 0;
    // Returns -1 on failure, which callers can tell apart from an empty queue (0).
    return ioctl(fd_, FIONREAD, &count) == 0 ? count : -1;
}

int SerialPort::OutputQueued() const {
    int count = 0;
    return ioctl(fd_, TIOCOUTQ, &count) == 0 ? count : -1;
}

ssize_t SerialPort::ReadAvailable(void* buffer, size_t size) {
    if (size == 0) return 0;
    for (;;) {
        // Even a zero-byte read is passed to the recorder.
        const ssize_t got = read(fd_, buffer, size);
        // With VMIN and VTIME 0 an empty line reads as 0 bytes rather than EAGAIN.
        if (got >= 0) {
            if (recorder_) recorder_->Bytes(RecordedDirection::FromOrganizer, buffer, static_cast<size_t>(got));
            return got;
        }
        // Nothing available reads as 0, the same as an empty line. EINTR retries the call.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
}

ssize_t SerialPort::WriteAvailable(const void* data, size_t size) {
    if (size == 0) return 0;
    for (;;) {
        const ssize_t put = write(fd_, data, size);
        if (put >= 0) {
            if (recorder_) recorder_->Bytes(RecordedDirection::ToOrganizer, data, static_cast<size_t>(put));
            return put;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
}

// With 8 data bits, no parity and one stop bit, a byte takes 10 bits. 100 bytes at 9600 gives
// (100*10*1000 + 9599) / 9600 = 105 ms, rounded up. Returns -1 when the record cannot be read.
int SerialPort::DrainTimeMs(int queued) const {
    termios2 line{};
    if (!serial_detail::GetLine(fd_, &line)) return -1;
    // Start, data, parity and stop bits of every queued byte at the line's rate.
    const LineReport report = serial_detail::DecodeLine(line);
    const uint64_t bitsPerByte =
        2u + report.dataBits + (report.parityEnabled ? 1u : 0u) + (report.twoStopBits ? 1u : 0u);
    // A rate of 0 in the record is timed as 9600.
    const uint64_t rate = report.baudRate ? report.baudRate : 9600u;
    const uint64_t ms = (static_cast<uint64_t>(queued) * bitsPerByte * 1000u + rate - 1) / rate;
    // The result is at least 1 ms, so a small queue still gives a positive wait bound, and at most
    // INT_MAX.
    return static_cast<int>(std::clamp<uint64_t>(ms, 1u, INT_MAX));
}

uint32_t SerialPort::TakeLineErrors() {
    serial_icounter_struct counts{};
    // A device without the counter ioctl reports no errors, and the baseline stays unchanged.
    if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return 0;
    uint32_t flags = 0;
    // Any change in a counter since the last call sets that kind's flag. Only the kinds of error
    // are returned, not how many occurred.
    if (counts.overrun != lastCounts_.overrun) flags |= kLineOverrun;
    if (counts.parity != lastCounts_.parity) flags |= kLineParity;
    if (counts.frame != lastCounts_.frame) flags |= kLineFraming;
    if (counts.brk != lastCounts_.brk) flags |= kLineBreak;
    if (counts.buf_overrun != lastCounts_.bufOverrun) flags |= kLineBufferOverrun;
    // This aggregate initialisation follows the member order of lastCounts_: frame, overrun,
    // parity, break, buffer overrun.
    lastCounts_ = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
    return flags;
}

void SerialPort::MaskInRecording(std::span<const uint8_t> prefix, size_t count) {
    if (recorder_) recorder_->Mask(prefix, count);
}

// Opens without applying line settings. The local port closes on return, which releases the lock
// and exclusivity.
bool TestPort(std::string_view portName, OpenFailure* failure) {
    SerialPort port;
    return port.Open(portName, failure);
}

}  // namespace platform
