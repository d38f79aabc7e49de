// Whole files in and out, and folders copied and synced to the disk.
#include "loadstate/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io.hpp"
#include "platform/tempfiles.hpp"

namespace loadstate {

namespace {

// Owns a descriptor and closes it on destruction unless `Close` already has. It cannot be copied,
// so each descriptor is closed only once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Gives up ownership before closing, so the destructor will not close the descriptor again. It
    // reports the result of `close`, since a write error can first show there.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// Must run straight after the failing call, before anything else changes `errno`.
std::string SystemReason(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

}  // namespace

// The type check and the reads use the same descriptor, so they concern the same file. `st_size`
// only sizes the reservation, and reading goes on until end of file. Reads cut short by EINTR are
// retried. `reason` must not be null.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* reason) {
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
        *reason = SystemReason(path);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = path + ": not a regular file";
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *reason = SystemReason(path);
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

// Tests whether files can be created beside `path` by making a uniquely named sibling and deleting
// it again. "-" stands for standard output and always passes.
bool CanWriteBeside(const std::string& path, std::string* reason) {
    if (path == "-") return true;
    std::string probe = path + ".XXXXXX";
    Descriptor file(mkstemp(probe.data()));
    if (file.Get() < 0) {
        *reason = SystemReason(path);
        return false;
    }
    platform::DeleteFile(probe);
    return true;
}

// Writes a unique temporary file in the same folder, syncs and closes it, then renames it over
// `path`. A reader thus sees either the old file or the whole new one. On any failure the
// temporary is deleted and `path` is left as it was.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* reason) {
    if (path == "-") {
        if (!platform::WriteAll(STDOUT_FILENO, bytes)) {
            *reason = std::string("standard output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::string temporary = path + ".XXXXXX";
    Descriptor file(mkstemp(temporary.data()));
    if (file.Get() < 0) {
        *reason = SystemReason(path);
        return false;
    }
    // mkstemp makes the file private; an export is an ordinary file of the user's.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(file.Get(), 0666 & ~mask);
    bool ok = platform::WriteAll(file.Get(), bytes) && fsync(file.Get()) == 0;
    // Close only after the write and the sync succeeded; otherwise the destructor closes the
    // descriptor.
    if (ok) ok = file.Close();
    if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        *reason = SystemReason(path);
        platform::DeleteFile(temporary);
    }
    return ok;
}

// Syncs the folder's own entries, so that renames into it are on disk.
bool SyncFolder(const std::string& path) {
    Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.Get() >= 0 && fsync(folder.Get()) == 0;
}

// Copies regular files and subfolders recursively and skips links and other entry types. A target
// folder that already exists is accepted, and its files are replaced through `WriteWholeFile`.
// Each folder is synced after its contents.
bool CopyFolder(const std::string& from, const std::string& to, std::string* reason) {
    if (mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = SystemReason(to);
        return false;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
        const std::string source = entry.path().string();
        const std::string target = to + "/" + entry.path().filename().string();
        // Links are not followed: what the folder points at is not part of it.
        if (entry.is_symlink(error)) continue;
        if (entry.is_directory(error)) {
            if (!CopyFolder(source, target, reason)) return false;
            continue;
        }
        if (!entry.is_regular_file(error)) continue;
        std::optional<std::string> bytes = ReadWholeFile(source, reason);
        if (!bytes || !WriteWholeFile(target, *bytes, reason)) return false;
    }
    // An error from the directory iteration ends the loop early; it is reported only here.
    if (error) {
        *reason = from + ": " + error.message();
        return false;
    }
    if (!SyncFolder(to)) {
        *reason = SystemReason(to);
        return false;
    }
    return true;
}

void RemoveFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);  // does not follow links out of the folder
}

}  // namespace loadstate
