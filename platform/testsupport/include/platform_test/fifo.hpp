#pragma once
// A named pipe through which a child process says that it reached a point: the test blocks
// on it instead of polling or sleeping.
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform_test {

inline bool MakeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// One line from the pipe (with its line feed); empty when no writer came within timeoutMs.
inline std::string ReadFifoLine(const std::string& path, int timeoutMs = 20000) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    pollfd wait{fd, POLLIN, 0};
    while (text.find('\n') == std::string::npos && ::poll(&wait, 1, timeoutMs) > 0) {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 && !text.empty())
            break;
    }
    ::close(fd);
    return text;
}

}  // namespace platform_test
