// Taking and writing snapshots, keeping the newest, noting the Load's outcome.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "loadstate/applications.hpp"
#include "loadstate/files.hpp"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "loadstate/time_stamps.hpp"
#include "platform/ini.hpp"
#include "platform/paths.hpp"
#include "snapshot_layout.hpp"

namespace loadstate {

namespace {

using namespace layout;

std::string CannotWrite(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// A hidden folder beside the snapshots that becomes one when renamed; removed unless kept.
class UnfinishedFolder {
public:
    explicit UnfinishedFolder(const std::string& parent) {
        std::string pattern = parent + "/" + std::string(kUnfinishedPrefix) + "XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~UnfinishedFolder() {
        if (!path_.empty()) RemoveFolder(path_);
    }
    UnfinishedFolder(const UnfinishedFolder&) = delete;
    UnfinishedFolder& operator=(const UnfinishedFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The folder now has another name and is no longer this object's to remove.
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// "20261217-230501" from the image's date "20261217230501"; the PC's time for a date that
// is not one.
std::string FolderStamp(const std::string& date) {
    bool digits =
        date.size() == 14 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return FolderStamp(LocalStamp());
    return date.substr(0, 8) + "-" + date.substr(8);
}

std::string ApplicationList(const std::vector<uint16_t>& applications) {
    std::string text;
    for (uint16_t code : applications) text += (text.empty() ? "" : ",") + ApplicationName(code);
    return text;
}

std::string Metadata(const SnapshotRequest& request, const BackupImage& image, const std::string& bytes) {
    const std::string& d = image.date;
    std::string time = d.size() == 14 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " +
                                            d.substr(8, 2) + ":" + d.substr(10, 2) + ":" + d.substr(12, 2)
                                      : d;
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", Crc32(bytes));
    return "[" + std::string(kSection) + "]\n" + "Time=" + time + "\nOrganizer=" + request.organizer +
           "\nModel=" + ModelText(request.model) + "\nApplications=" + ApplicationList(request.applications) +
           "\nBlocks=" + std::to_string(image.blocks.size()) + "\nImageSize=" + std::to_string(bytes.size()) +
           "\nImageCrc32=" + crc + "\n";
}

// Renames the finished folder to the first free name of its second.
bool MoveIntoPlace(const std::string& unfinished, const std::string& parent, const std::string& stamp,
                   std::string* path, std::string* reason) {
    constexpr int kMostInOneSecond = 1000;
    for (int n = 1; n <= kMostInOneSecond; ++n) {
        std::string candidate = parent + "/" + stamp + (n == 1 ? "" : "-" + std::to_string(n));
        struct stat info {};
        if (lstat(candidate.c_str(), &info) == 0) continue;
        if (rename(unfinished.c_str(), candidate.c_str()) == 0) {
            *path = candidate;
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            *reason = CannotWrite(candidate, errno);
            return false;
        }
    }
    *reason = CannotWrite(parent, EEXIST);
    return false;
}

void KeepNewest(const std::string& parent, int keep) {
    std::vector<std::string> names = SnapshotNames(parent);
    for (size_t i = static_cast<size_t>(std::max(keep, 1)); i < names.size(); ++i)
        RemoveFolder(parent + "/" + names[i]);
}

// The organizer's folder, ready for a new snapshot: created, leftovers removed.
bool PrepareFolder(const std::string& organizer, std::string* parent, std::string* reason) {
    if (!IsSafeName(organizer)) {
        *reason = "\"" + organizer + "\" cannot name an organizer's folder";
        return false;
    }
    *parent = SnapshotsRoot() + "/" + organizer;
    if (!platform::MakeFolders(*parent)) {
        *reason = CannotWrite(*parent, errno);
        return false;
    }
    RemoveUnfinished(*parent);
    return true;
}

}  // namespace

SnapshotResult WriteSnapshot(const SnapshotRequest& request, const BackupImage& image) {
    SnapshotResult result;
    std::string parent;
    if (!PrepareFolder(request.organizer, &parent, &result.reason)) return result;
    UnfinishedFolder folder(parent);
    if (folder.Path().empty()) {
        result.reason = CannotWrite(parent, errno);
        return result;
    }
    BackupImage dated = image;
    dated.model = request.model;
    const std::string bytes = EncodeImage(dated);
    const std::string& at = folder.Path();
    if (!WriteWholeFile(at + "/" + std::string(kImageFile), bytes, &result.reason) ||
        !WriteWholeFile(at + "/" + std::string(kMetadataFile), Metadata(request, dated, bytes), &result.reason))
        return result;
    // The map as it is now, or an empty folder when the organizer has none yet.
    std::string maps = at + "/" + std::string(kMapsFolder);
    struct stat info {};
    std::string mapFolder = MapFolder(request.organizer);
    bool haveMap = stat(mapFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (haveMap ? !CopyFolder(mapFolder, maps, &result.reason) : mkdir(maps.c_str(), 0700) != 0) {
        if (result.reason.empty()) result.reason = CannotWrite(maps, errno);
        return result;
    }
    if (!SyncFolder(at)) {
        result.reason = CannotWrite(at, errno);
        return result;
    }
    if (!MoveIntoPlace(at, parent, FolderStamp(dated.date), &result.path, &result.reason)) return result;
    folder.Release();
    SyncFolder(parent);
    KeepNewest(parent, request.keep);
    result.ok = true;
    return result;
}

SnapshotResult TakeSnapshot(KSCHANDLE handle, const SnapshotRequest& request) {
    SnapshotResult result;
    // A folder that cannot be written is found before the organizer is asked for anything.
    std::string parent;
    if (!PrepareFolder(request.organizer, &parent, &result.reason)) return result;
    {
        UnfinishedFolder probe(parent);
        if (probe.Path().empty()) {
            result.reason = CannotWrite(parent, errno);
            return result;
        }
    }
    BackupResult backup = TakeBackup(handle, request.work);
    if (!backup.outcome.ok) {
        result.reason = backup.outcome.reason;
        return result;
    }
    return WriteSnapshot(request, backup.image);
}

bool NoteSnapshotOutcome(const std::string& path, const std::string& text) {
    std::string metadata = path + "/" + std::string(kMetadataFile);
    struct stat info {};
    if (stat(metadata.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return platform::WriteProfileString(kLoadSection, "Outcome", text, metadata);
}

}  // namespace loadstate
