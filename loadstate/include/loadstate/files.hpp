#pragma once
// Whole files in and out, written so that a file appears complete or not at all, and folders
// copied with everything in them on the disk before they are used.
#include <optional>
#include <string>
#include <string_view>

namespace loadstate {

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* reason);
// Whether a file can be written beside the target (checked before a transfer, so that its
// result is not lost); "-" always can.
bool CanWriteBeside(const std::string& path, std::string* reason);
// Writes beside the target, syncs and renames over it; "-" is standard output.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* reason);

// Syncs a folder's entries (a rename or a new file in it) to the disk.
bool SyncFolder(const std::string& path);
// Copies the regular files and subfolders of `from` into `to` (created when missing), each
// synced; links are left out.
bool CopyFolder(const std::string& from, const std::string& to, std::string* reason);
// Removes a folder and everything in it; nothing when it is not there.
void RemoveFolder(const std::string& path);

}  // namespace loadstate
