#pragma once
// Temporary files and folders, and files replaced only when committed.
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class RemoveOnSignal;

// $TMPDIR, or /tmp when unset or empty.
std::string TempFolder();

// Creates a new empty file with a unique name "<prefix>XXXXXX" in TempFolder() (mode 0600)
// and returns its path; empty on failure. The caller deletes it.
std::string CreateUniqueTempFile(std::string_view prefix);

// A private folder (mode 0700) under TempFolder() for files with fixed names.
// Removed with everything in it when the object is destroyed, and when SIGINT, SIGTERM or
// SIGHUP ends a process that called InstallSignalCleanup.
class PrivateTempFolder {
public:
    PrivateTempFolder();  // check Valid()
    ~PrivateTempFolder();
    PrivateTempFolder(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Path of a file with a fixed name inside the folder.
    std::string FilePath(std::string_view name) const;

private:
    std::string path_;
    std::unique_ptr<RemoveOnSignal> guard_;
};

// A new file written beside its target that takes the target's place only when the writer
// commits: a failed or interrupted run leaves the target as it was. The new file gets the
// target's mode when the target exists, otherwise 0666 less the umask. A target that exists
// and is not a regular file (a device such as /dev/stdout) is written directly. The new file
// is removed when the object goes without a commit, and when SIGINT, SIGTERM or SIGHUP ends
// a process that called InstallSignalCleanup.
class PendingReplacement {
public:
    explicit PendingReplacement(const std::string& target);  // check Valid(); errno says why
    ~PendingReplacement();
    PendingReplacement(const PendingReplacement&) = delete;
    PendingReplacement& operator=(const PendingReplacement&) = delete;

    bool Valid() const { return !path_.empty(); }
    // The file to write.
    const std::string& Path() const { return path_; }
    // Moves the written file over the target; false (errno set) when that failed.
    bool Commit();

private:
    std::string target_;
    std::string path_;
    bool direct_ = false;
    bool committed_ = false;
    std::unique_ptr<RemoveOnSignal> guard_;
};

// Deletes a file; true when it is gone afterwards.
bool DeleteFile(const std::string& path);

}  // namespace platform
