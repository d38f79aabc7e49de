// Listing and checking snapshots.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "loadstate/applications.hpp"
#include "loadstate/files.hpp"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "platform/ini.hpp"
#include "snapshot_layout.hpp"

namespace loadstate {

namespace {

using namespace layout;

// Parses a whole metadata value with base 0, so "0x1A2B" reads as 6699, a plain "42" as 42 and a
// leading 0 as octal. Empty text, trailing characters, overflow (errno set) and a leading '-' give
// nullopt, since strtoull would otherwise wrap a negative into a huge value.
std::optional<uint64_t> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || text[0] == '-') return std::nullopt;
    return value;
}

// Marks the snapshot damaged and returns false, so that bool helpers can `return Damaged(...)` in
// one step. A later call replaces the earlier reason.
bool Damaged(SnapshotInfo& info, const std::string& reason) {
    info.damaged = true;
    info.reason = reason;
    return false;
}

// The metadata into `info`; false (and the reason) when it is missing or does not parse.
bool ReadMetadata(const std::string& file, SnapshotInfo& info, uint64_t* crc) {
    // A folder or any other non-regular file in the metadata file's place is reported as missing
    // too.
    struct stat status {};
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return Damaged(info, std::string(kMetadataFile) + " is missing");
    // Reads a key of the [Snapshot] section with "" as the default, so an absent key reads as
    // empty text.
    auto value = [&](std::string_view key) { return platform::ReadProfileString(kSection, key, "", file); };
    // A snapshot copied elsewhere still belongs to the organizer it was taken of.
    std::string organizer = value("Organizer");
    // IsSafeName refuses empty text, so an absent Organizer key also lands here.
    if (!IsSafeName(organizer)) return Damaged(info, std::string(kMetadataFile) + " names no organizer");
    info.organizer = organizer;
    // Replaces the name that ReadSnapshot built from the folder path with the one built from the
    // organizer in the metadata.
    info.name = organizer + "/" + info.time;
    std::optional<uint64_t> model = Number(value("Model"));
    std::optional<uint64_t> size = Number(value("ImageSize"));
    std::optional<uint64_t> sum = Number(value("ImageCrc32"));
    // All three keys are needed. One that is absent or not a number makes the whole metadata
    // incomplete.
    if (!model || !size || !sum) return Damaged(info, std::string(kMetadataFile) + " is incomplete");
    info.model = static_cast<uint32_t>(*model);
    info.imageSize = *size;
    *crc = *sum;
    std::string list = value("Applications");
    // Splits the comma list: "a,b" gives "a" (start 0, comma 1), then "b" (start 2, comma taken as
    // the end), and the loop stops at start 4. An empty list gives no applications, and a trailing
    // comma adds nothing.
    for (size_t start = 0; start < list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::optional<Application> app = ParseApplication(list.substr(start, comma - start));
        if (!app) return Damaged(info, std::string(kMetadataFile) + " names an unknown application");
        info.applications.push_back(app->code);
        start = comma + 1;
    }
    // Reads the Outcome key from the [Load] section, which stays empty until NoteSnapshotOutcome
    // writes it. It never makes a snapshot damaged.
    info.outcome = platform::ReadProfileString(kLoadSection, "Outcome", "", file);
    return true;
}

}  // namespace

// Always returns an info. The checks run in order (folder, metadata, image readable, image
// decodes, size and CRC, model, maps/), and the first failure sets damaged and its reason. Only
// the maps/ check lets every field stay filled.
SnapshotInfo ReadSnapshot(const std::string& path) {
    SnapshotInfo info;
    std::filesystem::path folder(path);
    // "…/org/20261217-230501/" has an empty filename because of its trailing slash; its parent
    // path is the folder itself.
    if (!folder.has_filename()) folder = folder.parent_path();
    info.path = folder.string();
    info.time = folder.filename().string();
    // The organizer and name come from the path first, so that even a snapshot that fails every
    // check can be listed by name.
    info.organizer = folder.parent_path().filename().string();
    info.name = info.organizer + "/" + info.time;
    struct stat status {};
    if (stat(info.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        Damaged(info, "not a snapshot folder");
        return info;
    }
    uint64_t crc = 0;
    // ReadMetadata records its own reason, and it also fills model, imageSize and the expected CRC
    // for the checks below.
    if (!ReadMetadata(info.path + "/" + std::string(kMetadataFile), info, &crc)) return info;
    std::string reason;
    std::string imageFile = info.path + "/" + std::string(kImageFile);
    std::optional<std::string> bytes = ReadWholeFile(imageFile, &reason);
    if (!bytes) {
        Damaged(info, std::string(kImageFile) + " cannot be read");
        return info;
    }
    // The image is decoded before the size and CRC are compared, so the decoder's own reason (for
    // example truncation) is the one reported.
    std::optional<BackupImage> image = DecodeImage(*bytes, &reason);
    if (!image) {
        Damaged(info, std::string(kImageFile) + ": " + reason);
        return info;
    }
    // Compares the raw file against the ImageSize and ImageCrc32 recorded when the snapshot was
    // written.
    if (bytes->size() != info.imageSize || Crc32(*bytes) != crc) {
        Damaged(info, std::string(kImageFile) + " is not the image that was taken (size or checksum differ)");
        return info;
    }
    if (image->model != info.model) {
        Damaged(info, std::string(kImageFile) + " is of another model than its metadata says");
        return info;
    }
    std::string maps = info.path + "/" + std::string(kMapsFolder);
    if (stat(maps.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        Damaged(info, std::string(kMapsFolder) + "/ is missing");
    return info;
}

// With an empty organizer, lists every safe-named folder under the snapshots root. A name that is
// not safe gives an empty list. An unreadable or missing root leaves the iteration empty through
// the error code instead of throwing.
std::vector<SnapshotInfo> ListSnapshots(const std::string& organizer) {
    std::vector<SnapshotInfo> all;
    std::vector<std::string> organizers;
    if (!organizer.empty()) {
        if (IsSafeName(organizer)) organizers.push_back(organizer);
    } else {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(SnapshotsRoot(), error)) {
            std::string name = entry.path().filename().string();
            if (IsSafeName(name) && entry.is_directory(error)) organizers.push_back(name);
        }
    }
    for (const std::string& name : organizers) {
        std::string parent = SnapshotsRoot() + "/" + name;
        for (const std::string& time : SnapshotNames(parent)) all.push_back(ReadSnapshot(parent + "/" + time));
    }
    // Snapshots of all organizers are merged by time alone. The sort is stable, so ties keep the
    // order in which the organizers were read, and within one organizer that is SnapshotNames'
    // newest-first order.
    std::stable_sort(all.begin(), all.end(),
                     [](const SnapshotInfo& a, const SnapshotInfo& b) { return NewerFirst(a.time, b.time); });
    return all;
}

// Turns "organizer/time" back into a folder path, or returns "" when there is no slash or either
// part is not safe. "a/b/c" gives the time "b/c", whose slash IsSafeName refuses.
std::string SnapshotPathOf(const std::string& name) {
    size_t slash = name.find('/');
    if (slash == std::string::npos) return {};
    std::string organizer = name.substr(0, slash);
    std::string time = name.substr(slash + 1);
    if (!IsSafeName(organizer) || !IsSafeName(time)) return {};
    return SnapshotsRoot() + "/" + organizer + "/" + time;
}

}  // namespace loadstate
