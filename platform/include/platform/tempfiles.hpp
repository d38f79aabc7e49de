#pragma once
#include <string>
#include <string_view>

namespace platform {

// $TMPDIR, or /tmp when unset or empty.
std::string TempFolder();

// Creates a new empty file with a unique name "<prefix>XXXXXX" in TempFolder() (mode 0600)
// and returns its path; empty on failure. The caller deletes it.
std::string CreateUniqueTempFile(std::string_view prefix);

// A private folder (mode 0700) under TempFolder() for files with fixed names.
// Removed with everything in it when the object is destroyed.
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
};

// Deletes a file; true when it is gone afterwards.
bool DeleteFile(const std::string& path);

}  // namespace platform
