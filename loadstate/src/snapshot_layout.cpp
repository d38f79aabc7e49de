// Order of snapshots, their folders and leftovers.
#include "snapshot_layout.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "loadstate/files.hpp"

namespace loadstate::layout {

namespace {

// "20261217-230501-3" -> ("20261217-230501", 3); no suffix is 1.
std::pair<std::string, unsigned long> OrderKey(const std::string& name) {
    // Orders by the first 15 characters, then by the numeric suffix after '-'. A name ending "-10"
    // therefore sorts newer than one ending "-9", which plain string order would not do. A suffix
    // that is not a number counts as 0.
    constexpr size_t kStampLength = 15;
    std::string stamp = name.substr(0, kStampLength);
    unsigned long suffix = 1;
    if (name.size() > kStampLength + 1 && name[kStampLength] == '-')
        suffix = std::strtoul(name.c_str() + kStampLength + 1, nullptr, 10);
    return {stamp, suffix};
}

}  // namespace

// Descending order, usable as a sort comparison.
bool NewerFirst(const std::string& a, const std::string& b) {
    return OrderKey(a) > OrderKey(b);
}

// Lists direct subfolders whose names do not start with '.', newest first. `is_directory` follows
// links, so the `is_symlink` test is what excludes links to folders. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> SnapshotNames(const std::string& organizerFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(organizerFolder, error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_directory(error) || entry.is_symlink(error)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NewerFirst);
    return names;
}

// Returns the largest suffix among snapshots with this stamp, where an unsuffixed name counts as
// 1. It returns 0 when none has the stamp.
unsigned long LastSuffixOf(const std::string& organizerFolder, const std::string& stamp) {
    unsigned long last = 0;
    for (const std::string& name : SnapshotNames(organizerFolder)) {
        const auto [nameStamp, suffix] = OrderKey(name);
        if (nameStamp == stamp) last = std::max(last, suffix);
    }
    return last;
}

// Removes every entry whose name begins with `kUnfinishedPrefix`, each through `RemoveFolder`,
// which does not follow links out of it.
void RemoveUnfinished(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(kUnfinishedPrefix, 0) == 0) RemoveFolder(entry.path().string());
    }
}

}  // namespace loadstate::layout
