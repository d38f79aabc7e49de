#include "platform/tempfiles.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace platform {

std::string TempFolder() {
    const char* value = std::getenv("TMPDIR");
    std::string folder = value != nullptr && *value != '\0' ? value : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string CreateUniqueTempFile(std::string_view prefix) {
    // The prefix names a file, never a folder to step into.
    if (prefix.find('/') != std::string_view::npos) return {};
    std::string path = TempFolder() + "/" + std::string(prefix) + "XXXXXX";
    int fd = ::mkstemp(path.data());  // mode 0600, created exclusively
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

PrivateTempFolder::PrivateTempFolder() {
    std::string path = TempFolder() + "/porter-XXXXXX";
    if (::mkdtemp(path.data()) != nullptr) path_ = path;  // mode 0700
}

PrivateTempFolder::~PrivateTempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);  // does not follow links out of the folder
}

PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept
    : path_(std::move(other.path_)) {
    other.path_.clear();
}

PrivateTempFolder& PrivateTempFolder::operator=(PrivateTempFolder&& other) noexcept {
    if (this != &other) {
        PrivateTempFolder old(std::move(*this));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::string PrivateTempFolder::FilePath(std::string_view name) const {
    if (path_.empty() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos)
        return {};
    return path_ + "/" + std::string(name);
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
