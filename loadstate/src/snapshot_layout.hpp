#pragma once
// The files of a snapshot folder and the order of snapshots (inside the library).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loadstate::layout {

inline constexpr std::string_view kImageFile = "backup.img";
inline constexpr std::string_view kMetadataFile = "snapshot.ini";
inline constexpr std::string_view kMapsFolder = "maps";
// Hidden folders of snapshots and maps being written; a leftover one is from a crash.
inline constexpr std::string_view kUnfinishedPrefix = ".unfinished-";

inline constexpr std::string_view kSection = "Snapshot";
inline constexpr std::string_view kLoadSection = "Load";

// Newest first: by the time in the name, then by the suffix of a second one in that second.
bool NewerFirst(const std::string& a, const std::string& b);
// The snapshot folders (not hidden) of one organizer's folder, newest first.
std::vector<std::string> SnapshotNames(const std::string& organizerFolder);
// The highest suffix a snapshot of this second already has (0 when none): a new one of the
// same second takes a higher one, so that it sorts as the newest even after older ones of that
// second were removed.
unsigned long LastSuffixOf(const std::string& organizerFolder, const std::string& stamp);
// Removes leftovers of unfinished writes in a folder.
void RemoveUnfinished(const std::string& folder);

}  // namespace loadstate::layout
