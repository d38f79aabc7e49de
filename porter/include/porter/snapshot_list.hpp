#pragma once
// The snapshot list as `rvtool snapshots --json` gives it, and how the window shows it.
#include <optional>
#include <string>
#include <vector>

namespace porter {

// One snapshot as the tool lists it.
struct SnapshotEntry {
    std::string name;  // what `restore` takes
    std::string time;
    std::string organizer;
    std::string applications;
    std::string counts;    // the Load's counts, once noted
    bool damaged = false;  // never restored
    std::string reason;    // why it is damaged
};

// A JSON array of objects, newest first; members other than the ones above are passed over.
// Nothing when the text is not such an array.
std::optional<std::vector<SnapshotEntry>> ParseSnapshotList(const std::string& json);

// A snapshot as the list shows it: time, organizer, applications and counts.
std::string SnapshotLine(const SnapshotEntry& entry);
// The first entry of each organizer in a list that is newest first.
std::vector<SnapshotEntry> NewestPerOrganizer(const std::vector<SnapshotEntry>& entries);

}  // namespace porter
