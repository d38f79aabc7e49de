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

// Takes the error number as a parameter, because errno may change between the failing call and the
// building of the message.
std::string CannotWrite(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// "20261217-230501" from the image's date "20261217230501"; the PC's time for a date that
// is not one.
std::string FolderStamp(const std::string& date) {
    // "20261217230501" becomes "20261217-230501". Any other text makes the function format
    // LocalStamp's 14 digits instead, so the recursive call takes the split branch.
    bool digits =
        date.size() == 14 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return FolderStamp(LocalStamp());
    return date.substr(0, 8) + "-" + date.substr(8);
}

// Joins the names with commas in the request's order, the form that ReadMetadata splits again. An
// empty list gives "".
std::string ApplicationList(const std::vector<uint16_t>& applications) {
    std::string text;
    for (uint16_t code : applications) text += (text.empty() ? "" : ",") + ApplicationName(code);
    return text;
}

// Time is a readable form of a 14-character date, and any other date is written as it stands.
// ImageSize and ImageCrc32 describe the very bytes written as the image file. The "0x%08X" form is
// read back by Number's base-0 parse.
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

// Renames the finished folder to the next name of its second, after every one in use.
bool MoveIntoPlace(const std::string& unfinished, const std::string& parent, const std::string& stamp,
                   std::string* path, std::string* reason) {
    // Bounds the search at 1000 names past the highest suffix in use.
    constexpr unsigned long kMostInOneSecond = 1000;
    // Suffix 1 means no suffix. With none in use the first candidate is "stamp". With "stamp" and
    // "stamp-2" present, LastSuffixOf gives 2, so "stamp-3" is tried first.
    const unsigned long first = LastSuffixOf(parent, stamp) + 1;
    for (unsigned long n = first; n < first + kMostInOneSecond; ++n) {
        std::string candidate = parent + "/" + stamp + (n == 1 ? "" : "-" + std::to_string(n));
        struct stat info {};
        // An existing name is skipped without a rename attempt. rename could also silently replace
        // an empty folder of that name.
        if (lstat(candidate.c_str(), &info) == 0) continue;
        if (rename(unfinished.c_str(), candidate.c_str()) == 0) {
            *path = candidate;
            return true;
        }
        // EEXIST or ENOTEMPTY means another writer took the name between lstat and rename, so the
        // next number is tried.
        if (errno != EEXIST && errno != ENOTEMPTY) {
            *reason = CannotWrite(candidate, errno);
            return false;
        }
    }
    *reason = CannotWrite(parent, EEXIST);
    return false;
}

// SnapshotNames is newest first, so everything from index keep onward is removed. With keep 3 and
// five snapshots, indices 3 and 4 go. A keep below 1 counts as 1, so the snapshot just written
// survives.
void KeepNewest(const std::string& parent, int keep) {
    std::vector<std::string> names = SnapshotNames(parent);
    for (size_t i = static_cast<size_t>(std::max(keep, 1)); i < names.size(); ++i)
        RemoveFolder(parent + "/" + names[i]);
}

// A snapshot being written: the organizer's folder made ready (created, a crash's leftovers
// removed) and a hidden folder in it, which is removed unless the snapshot is finished.
class Draft {
public:
    // On any failure reason_ is set and path_ stays empty, so Started() is false and the
    // destructor removes nothing.
    explicit Draft(const std::string& organizer) {
        if (!IsSafeName(organizer)) {
            reason_ = "\"" + organizer + "\" cannot name an organizer's folder";
            return;
        }
        parent_ = SnapshotsRoot() + "/" + organizer;
        if (!platform::MakeFolders(parent_)) {
            reason_ = CannotWrite(parent_, errno);
            return;
        }
        // Clears leftovers before mkdtemp, so the folder made just below cannot itself be removed.
        RemoveUnfinished(parent_);
        std::string pattern = parent_ + "/" + std::string(kUnfinishedPrefix) + "XXXXXX";
        // mkdtemp replaces the trailing XXXXXX inside the string in place, so pattern becomes the
        // created folder's path.
        if (mkdtemp(pattern.data()) == nullptr) {
            reason_ = CannotWrite(parent_, errno);
            return;
        }
        path_ = pattern;
    }
    // Every early return from Finish, and a failed backup in TakeSnapshot, leaves path_ set, so
    // the half-written folder is removed here.
    ~Draft() {
        if (!path_.empty()) RemoveFolder(path_);
    }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    bool Started() const { return !path_.empty(); }
    SnapshotResult Failed() const { return {false, "", reason_}; }

    // The image, the metadata and the map written, synced, and the folder renamed into place.
    SnapshotResult Finish(const SnapshotRequest& request, const BackupImage& image) {
        SnapshotResult result;
        // A copy, so that the request's model is the one encoded into the image and written to the
        // metadata.
        BackupImage dated = image;
        dated.model = request.model;
        // Encodes once, so the image file, ImageSize and ImageCrc32 all come from the same bytes.
        const std::string bytes = EncodeImage(dated);
        if (!WriteWholeFile(path_ + "/" + std::string(kImageFile), bytes, &result.reason) ||
            !WriteWholeFile(path_ + "/" + std::string(kMetadataFile), Metadata(request, dated, bytes), &result.reason))
            return result;
        // The map as it is now, or an empty folder when the organizer has none yet.
        std::string maps = path_ + "/" + std::string(kMapsFolder);
        struct stat info {};
        std::string mapFolder = MapFolder(request.organizer);
        bool haveMap = stat(mapFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        // Either copies the current map or makes an empty maps/ folder. CopyFolder may set its own
        // reason, and mkdir only sets errno, which the next line turns into one.
        if (haveMap ? !CopyFolder(mapFolder, maps, &result.reason) : mkdir(maps.c_str(), 0700) != 0) {
            if (result.reason.empty()) result.reason = CannotWrite(maps, errno);
            return result;
        }
        // Syncs the contents before the rename, so the name never appears over files not yet on
        // disk.
        if (!SyncFolder(path_)) {
            result.reason = CannotWrite(path_, errno);
            return result;
        }
        // The folder's name comes from the image's own date, not from the Time line of the
        // metadata.
        if (!MoveIntoPlace(path_, parent_, FolderStamp(dated.date), &result.path, &result.reason)) return result;
        path_.clear();  // renamed: no longer this object's to remove
        SyncFolder(parent_);
        // Pruning comes after the new folder is in place and counts it among those kept.
        KeepNewest(parent_, request.keep);
        result.ok = true;
        return result;
    }

private:
    std::string parent_;
    std::string path_;
    std::string reason_;
};

}  // namespace

// For an image already at hand: the same folder handling as TakeSnapshot without any link traffic.
SnapshotResult WriteSnapshot(const SnapshotRequest& request, const BackupImage& image) {
    Draft draft(request.organizer);
    return draft.Started() ? draft.Finish(request, image) : draft.Failed();
}

// On a failed backup the Draft's destructor removes its empty hidden folder.
SnapshotResult TakeSnapshot(KSCHANDLE handle, const SnapshotRequest& request) {
    // A folder that cannot be written is found before the organizer is asked for anything.
    Draft draft(request.organizer);
    if (!draft.Started()) return draft.Failed();
    BackupResult backup = TakeBackup(handle, request.work);
    if (!backup.outcome.ok) return {false, "", backup.outcome.reason};
    return draft.Finish(request, backup.image);
}

// Writes only into an existing, regular metadata file, so a wrong path creates no file. The
// Outcome key it sets is the one ReadMetadata reads back.
bool NoteSnapshotOutcome(const std::string& path, const std::string& text) {
    std::string metadata = path + "/" + std::string(kMetadataFile);
    struct stat info {};
    if (stat(metadata.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return platform::WriteProfileString(kLoadSection, "Outcome", text, metadata);
}

}  // namespace loadstate
