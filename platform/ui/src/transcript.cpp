// Appends the transcript's lines, one write each, so lines of several processes never mix.
#include "transcript.hpp"

#include "platform/io.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace ui::detail {

Transcript::Transcript(const std::string& path, std::string program) : program_(std::move(program)) {
    if (!path.empty()) fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

Transcript::~Transcript() {
    if (fd_ >= 0) ::close(fd_);
}

void Transcript::Write(const std::string& line) const {
    if (fd_ >= 0) platform::WriteAll(fd_, program_ + " " + line + "\n");
}

}  // namespace ui::detail
