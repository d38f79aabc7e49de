#pragma once
// Snapshots: the organizer's backup taken before a Load, kept with what the suite knew about
// that organizer then, so that the Load can be undone.
//
// StateRoot()/snapshots/<organizer>/<YYYYMMDD-HHMMSS>[-N]/ holds backup.img (the backup image
// file, with its checksums), snapshot.ini (time, organizer, model, applications, image size
// and checksum, later the Load's counts) and maps/ (a copy of MapFolder(organizer)). A
// snapshot is written into a hidden folder beside and renamed into place when complete, so a
// crash leaves a whole snapshot or none; a leftover hidden folder goes with the next snapshot.
#include <cstdint>
#include <string>
#include <vector>

#include "ksc.h"
#include "loadstate/backup_image.hpp"
#include "loadstate/link_work.hpp"

namespace loadstate {

struct SnapshotRequest {
    std::string organizer;  // OrganizerKey of the organizer
    uint32_t model = 0;
    std::vector<uint16_t> applications;  // those the Load writes to
    int keep = 10;                       // snapshots of this organizer kept, the newest (at least 1)
    LinkWork work;
};

struct SnapshotResult {
    bool ok = false;
    std::string path;    // the snapshot's folder
    std::string reason;  // one line, when not ok
};

// Backs up the organizer over the open link and writes the snapshot; older snapshots of the
// organizer beyond `keep` are removed. On failure nothing is left behind.
SnapshotResult TakeSnapshot(KSCHANDLE handle, const SnapshotRequest& request);
// Writes the snapshot of an image already taken (TakeSnapshot's second half); its folder is
// named after the image's date.
SnapshotResult WriteSnapshot(const SnapshotRequest& request, const BackupImage& image);
// Adds the counts of the Load that followed ("contacts: 300 added") to the snapshot.
bool NoteSnapshotOutcome(const std::string& path, const std::string& text);

struct SnapshotInfo {
    std::string path;       // the snapshot's folder
    std::string name;       // "<organizer>/<time>": how it is listed and named
    std::string time;       // YYYYMMDD-HHMMSS[-N], the folder's name
    std::string organizer;  // as its metadata says (the folder's parent until it is read)
    uint32_t model = 0;
    std::vector<uint16_t> applications;
    uint64_t imageSize = 0;
    std::string outcome;  // the Load's counts, once noted
    bool damaged = false;
    std::string reason;  // why it is damaged; it is never restored
};

// Every snapshot, or one organizer's, newest first; damaged ones among them, marked.
std::vector<SnapshotInfo> ListSnapshots(const std::string& organizer = "");
// One snapshot folder, checked whole: metadata, image (its checksums, and the size, checksum
// and model the metadata gives) and maps/.
SnapshotInfo ReadSnapshot(const std::string& path);
// The folder of a snapshot named as listed ("<organizer>/<time>"); empty for a name that is
// not one.
std::string SnapshotPathOf(const std::string& name);

// Checks the snapshot again, compares its model with the organizer's, restores the image,
// then puts its maps/ copy in place of MapFolder(organizer) in one step.
LinkOutcome RestoreSnapshot(KSCHANDLE handle, const SnapshotInfo& snapshot, const LinkWork& work);

}  // namespace loadstate
