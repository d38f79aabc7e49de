// The PC's side of a test line: the pseudo-terminal slave, raw, at any rate.
// termios2 comes from the kernel headers, which clash with <termios.h>: nothing here may
// include the latter.
#include "simkit/raw_port.hpp"

#include <algorithm>
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace simkit {

namespace {
using SteadyClock = std::chrono::steady_clock;

// Clamped at 0 so a passed deadline makes poll return at once; a negative timeout would make poll
// wait without limit.
int LeftMs(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}
}  // namespace

// Opened non-blocking and without becoming the controlling terminal. BOTHER in both speed fields
// lets c_ispeed and c_ospeed hold any integer rate; input, output and local processing are off,
// characters are 8 bits with optional odd parity, and anything queued before is purged.
RawPort::RawPort(const std::string& device, unsigned rate, bool oddParity) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + device);
    struct termios2 tio {};
    if (ioctl(fd_, TCGETS2, &tio) != 0) throw std::runtime_error("not a terminal: " + device);
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT) | (oddParity ? PARENB | PARODD : 0);
    tio.c_ispeed = rate;
    tio.c_ospeed = rate;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ioctl(fd_, TCSETS2, &tio);
    Purge();
}

RawPort::~RawPort() {
    if (fd_ >= 0) ::close(fd_);
}

void RawPort::SetRate(unsigned rate) {
    struct termios2 tio {};
    ioctl(fd_, TCGETS2, &tio);
    // The old speed codes are cleared in both directions so BOTHER takes effect and the rates
    // below are used; the other flags stay.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = rate;
    tio.c_ospeed = rate;
    ioctl(fd_, TCSETS2, &tio);
}

void RawPort::Purge() {
    ioctl(fd_, TCFLSH, TCIOFLUSH);
}

// The descriptor is non-blocking, so a write may be short or fail for lack of room; each stall
// waits up to two seconds for room before throwing.
void RawPort::Write(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 2000) <= 0) throw std::runtime_error("write to the line stalled");
    }
}

// One deadline covers the whole call, and each read asks for no more than is still wanted, so
// nothing past count is taken. Fewer bytes come back on time-out or when read returns nothing.
Bytes RawPort::Read(size_t count, int timeoutMs) {
    Bytes out;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, LeftMs(deadline)) <= 0) break;
        uint8_t buffer[4096];
        ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

// Reads one byte at a time so nothing after the pattern is consumed; on time-out the bytes read so
// far are discarded. An empty pattern returns at once.
Bytes RawPort::ReadUntil(const Bytes& pattern, int timeoutMs) {
    Bytes out;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (out.size() >= pattern.size() &&
            std::equal(pattern.begin(), pattern.end(), out.end() - static_cast<long>(pattern.size())))
            return out;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, LeftMs(deadline)) <= 0) return {};
        uint8_t byte;
        if (::read(fd_, &byte, 1) != 1) return {};
        out.push_back(byte);
    }
}

// The time-out is a total window from the call, not a quiet gap: reading goes on until the
// deadline passes or a read fails.
Bytes RawPort::ReadAll(int timeoutMs) {
    Bytes out;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, LeftMs(deadline)) <= 0) return out;
        uint8_t buffer[4096];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return out;
        out.insert(out.end(), buffer, buffer + n);
    }
}

}  // namespace simkit
