// The checks of platform/readable.hpp: status, kind, and one real open for reading.
#include "platform/readable.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<Unreadable> WhyUnreadable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Unreadable{Unreadable::Kind::NotFound, std::strerror(errno)};
    if (S_ISDIR(info.st_mode)) return Unreadable{Unreadable::Kind::Folder, {}};
    // Non-blocking: a named pipe without a writer would hold the look until one came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Unreadable{Unreadable::Kind::NotOpened, std::strerror(errno)};
    ::close(fd);
    return std::nullopt;
}

}  // namespace platform
