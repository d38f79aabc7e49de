#pragma once
// The record map of one organizer and application: for each source item loaded, the id of the
// record the organizer gave it and the hash of the record as sent. It lets a later Load leave
// an unchanged item alone, replace a changed one in place and go on where a broken Load ended.
//
// On disk, in the organizer's map folder: "app-XXXX.map", rewritten whole and atomically, and
// "app-XXXX.journal", one self-checked line appended (and synced) per record put or removed,
// so the map survives a crash of the program mid-Load. Reading replays the journal over the
// map; a torn last line of the journal is a write the crash cut short and is left out. A map
// or journal damaged anywhere else is reported and not used at all.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace loadstate {

struct MapEntry {
    uint16_t id = 0;    // the organizer's record id
    uint64_t hash = 0;  // RecordHash of the record as sent
    bool operator==(const MapEntry&) const = default;
};

class LoadMap {
public:
    using Entries = std::map<std::string, MapEntry, std::less<>>;

    // Reads the map of application in folder (nothing there: an empty map).
    LoadMap(std::string folder, uint16_t application);
    ~LoadMap();
    LoadMap(const LoadMap&) = delete;
    LoadMap& operator=(const LoadMap&) = delete;

    // Why the map on disk is not used (it then reads as empty); empty when it was read whole.
    const std::string& Problem() const { return problem_; }
    const Entries& Items() const { return entries_; }
    const MapEntry* Find(std::string_view key) const;

    // Before the first change: makes the folder, writes what was read as the map file and
    // starts an empty journal (a damaged map is replaced by the empty one here).
    bool Begin(std::string* reason);
    // A record the organizer acknowledged, or one it deleted; on disk before they return. A
    // put takes the id from any other key that held it: the organizer has one record per id.
    bool NotePut(const std::string& key, MapEntry entry, std::string* reason);
    bool NoteRemoved(const std::string& key, std::string* reason);
    // The whole map into the map file (atomically), then the journal emptied.
    bool Save(std::string* reason);

    std::string MapPath() const;
    std::string JournalPath() const;

private:
    void Read();
    bool Append(std::string_view line, std::string* reason);

    std::string folder_;
    uint16_t application_;
    Entries entries_;
    std::string problem_;
    int journal_ = -1;  // open from Begin to the destructor
};

}  // namespace loadstate
