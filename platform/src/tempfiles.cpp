// Unique temporary files, private temporary folders and pending replacements.
#include "platform/tempfiles.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/signal_cleanup.hpp"

namespace platform {

// Takes TMPDIR when it is set and not empty, else /tmp, and drops trailing slashes except a lone
// "/". Example: "/var/tmp//" gives "/var/tmp".
std::string TempFolder() {
    const char* value = std::getenv("TMPDIR");
    std::string folder = value != nullptr && *value != '\0' ? value : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Returns the created file's path, or an empty string on failure. The file is closed but stays on
// disk for the caller to open and remove.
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
    // On failure path_ stays empty, which FilePath and the destructor take to mean there is no
    // folder.
    if (::mkdtemp(path.data()) == nullptr) return;  // mode 0700
    path_ = path;
    // Registered so that a signal removes the folder as well.
    guard_ = std::make_unique<RemoveOnSignal>(path_);
}

PrivateTempFolder::~PrivateTempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);  // does not follow links out of the folder
}

PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept
    : path_(std::move(other.path_)), guard_(std::move(other.guard_)) {
    // Cleared so that the moved-from object's destructor leaves the folder alone.
    other.path_.clear();
}

PrivateTempFolder& PrivateTempFolder::operator=(PrivateTempFolder&& other) noexcept {
    if (this != &other) {
        // old takes over this object's current folder and removes it when the block ends.
        PrivateTempFolder old(std::move(*this));
        path_ = std::move(other.path_);
        guard_ = std::move(other.guard_);
        other.path_.clear();
    }
    return *this;
}

std::string PrivateTempFolder::FilePath(std::string_view name) const {
    // Returns empty when there is no folder, and for names that could reach outside it or name the
    // folder itself: "a/b" or ".." give "".
    if (path_.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return {};
    return path_ + "/" + std::string(name);
}

PendingReplacement::PendingReplacement(const std::string& target) : target_(target) {
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    // A link is followed, so that the file it names is replaced, not the link.
    std::error_code error;
    if (exists) {
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (!error) target_ = resolved.string();
    }
    if (exists && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            // A folder cannot be replaced. errno is set to EISDIR and path_ stays empty, so Commit
            // returns false.
            errno = EISDIR;
            return;
        }
        // Anything else that is not a regular file, such as a device, is written in place and
        // never renamed.
        direct_ = true;
        path_ = target_;
        return;
    }
    // The temporary file sits beside the target, so Commit's rename stays within one file system.
    // "/x/y.ini" gets "/x/.y.ini.XXXXXX", and a bare "y.ini" gets "./.y.ini.XXXXXX".
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string path = (slash == std::string::npos ? "./." : folder + ".") + name + ".XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return;
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set back at once. With umask 022 a
        // new file gets 0644; an existing file keeps its own mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    path_ = path;
    guard_ = std::make_unique<RemoveOnSignal>(path_);
}

PendingReplacement::~PendingReplacement() {
    // An uncommitted temporary file is removed. A direct target never is.
    if (!direct_ && !committed_ && !path_.empty()) ::unlink(path_.c_str());
}

bool PendingReplacement::Commit() {
    if (path_.empty()) return false;
    if (direct_ || committed_) return true;
    if (::rename(path_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    // The guard is dropped because path_ now names the target, which a signal must not delete.
    guard_.reset();
    return true;
}

// A file that is already gone counts as deleted.
bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
