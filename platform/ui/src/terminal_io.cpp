// Raw keys and screen output of the terminal back-end.
#include "terminal_io.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ui::detail {
namespace {

// One byte, or kKeyNone / kKeyEnd.
int ReadByte(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR && timeoutMs < 0);
    if (ready < 0) return errno == EINTR ? kKeyNone : kKeyEnd;
    if (ready == 0) return kKeyNone;
    unsigned char byte = 0;
    ssize_t n;
    do {
        n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kKeyNone;
    return n == 1 ? byte : kKeyEnd;
}

// Bytes of an escape sequence arrive together; a lone Escape has nothing after it.
constexpr int kSequenceWaitMs = 30;

}  // namespace

RawMode::RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawMode::~RawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

int ReadKey(int fd, int timeoutMs) {
    int byte = ReadByte(fd, timeoutMs);
    if (byte == '\n') return kKeyEnter;
    if (byte != kKeyEscape) return byte;
    int next = ReadByte(fd, kSequenceWaitMs);
    if (next != '[' && next != 'O') return kKeyEscape;
    int final = ReadByte(fd, kSequenceWaitMs);
    switch (final) {
        case 'A':
            return kKeyUp;
        case 'B':
            return kKeyDown;
        case 'C':
            return kKeyRight;
        case 'D':
            return kKeyLeft;
        default:
            break;
    }
    // Other sequences (function keys and the like): skip to their final byte.
    while (final >= 0 && (final < 0x40 || final > 0x7E)) final = ReadByte(fd, kSequenceWaitMs);
    return kKeyNone;
}

int TerminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

}  // namespace ui::detail
