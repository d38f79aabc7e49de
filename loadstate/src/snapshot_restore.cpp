// Restoring a snapshot: the organizer's image, then the map folder of that time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "loadstate/files.hpp"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "platform/paths.hpp"
#include "snapshot_layout.hpp"

namespace loadstate {

namespace {

using namespace layout;

LinkOutcome Refused(const std::string& reason) {
    return {false, KSC_ERR_FAILED, reason};
}

// The snapshot's maps/ copy takes the place of the organizer's map folder in one step
// (exchanged with it when there is one), so a crash leaves the old map or the new one.
LinkOutcome ReplaceMapFolder(const std::string& snapshotMaps, const std::string& organizer) {
    const std::string target = MapFolder(organizer);
    const std::string parent = target.substr(0, target.rfind('/'));
    if (!platform::MakeFolders(parent)) return Refused("cannot write " + parent + ": " + std::strerror(errno));
    RemoveUnfinished(parent);
    std::string staging = parent + "/" + std::string(kUnfinishedPrefix) + "XXXXXX";
    if (mkdtemp(staging.data()) == nullptr) return Refused("cannot write " + parent + ": " + std::strerror(errno));
    std::string reason;
    if (!CopyFolder(snapshotMaps, staging, &reason)) {
        RemoveFolder(staging);
        return Refused(reason);
    }
    struct stat info {};
    bool exists = lstat(target.c_str(), &info) == 0;
    int moved = exists ? renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE)
                       : rename(staging.c_str(), target.c_str());
    if (moved != 0) {
        reason = "cannot write " + target + ": " + std::strerror(errno);
        RemoveFolder(staging);
        return Refused(reason);
    }
    SyncFolder(parent);
    if (exists) RemoveFolder(staging);  // the map of before the restore
    return {};
}

}  // namespace

LinkOutcome RestoreSnapshot(KSCHANDLE handle, const SnapshotInfo& snapshot, const LinkWork& work) {
    // Checked again: the listing may be older than the files.
    SnapshotInfo checked = ReadSnapshot(snapshot.path);
    if (checked.damaged) return Refused(checked.name + " is damaged (" + checked.reason + "); nothing was sent");
    std::string reason;
    std::optional<std::string> bytes = ReadWholeFile(checked.path + "/" + std::string(kImageFile), &reason);
    std::optional<BackupImage> image = bytes ? DecodeImage(*bytes, &reason) : std::nullopt;
    if (!image) return Refused(checked.name + ": " + reason + "; nothing was sent");
    KSCSYSINFO info{};
    info.dwSize = KSC_SYSINFO_SIZE;
    if (!KSCGetSystemInfo(handle, &info))
        return LinkFailure(KSCGetLastError(handle), "reading the organizer's system information");
    if (info.dwModelCode != image->model)
        return Refused("the snapshot is of model " + ModelText(image->model) + " but the organizer is " +
                       ModelText(info.dwModelCode) + "; nothing was sent");
    LinkOutcome restored = RestoreBackup(handle, *image, work);
    if (!restored.ok) return restored;
    return ReplaceMapFolder(checked.path + "/" + std::string(kMapsFolder), checked.organizer);
}

}  // namespace loadstate
