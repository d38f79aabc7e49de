// The record map: reading it with its journal, appending to the journal, saving it whole.
#include "loadstate/load_map.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

#include "loadstate/files.hpp"
#include "loadstate/item_key.hpp"
#include "platform/io.hpp"
#include "platform/paths.hpp"

namespace loadstate {
namespace {

// The first line of every map file; `ParseMap` refuses files that lack it.
constexpr std::string_view kMapHeader = "organizer-link record map 1\n";

// Zero-pads upper-case hex to `digits` places: Hex(0x2A, 4) gives "002A", and 16 places hold any
// 64-bit value.
std::string Hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*" PRIX64, digits, value);
    return text;
}

// Takes exactly `digits` upper-case hex digits and refuses lower case, so it reads back only what
// `Hex` writes.
std::optional<uint64_t> ParseHex(std::string_view text, size_t digits) {
    if (text.size() != digits) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

// Splits at every single space and keeps empty parts: "a  b" gives "a", "", "b", and an empty line
// gives one empty part. Escaped keys hold no spaces, so an entry splits into exactly its fields.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        const size_t blank = line.find(' ', at);
        parts.push_back(line.substr(at, blank - at));
        if (blank == std::string_view::npos) return parts;
        at = blank + 1;
    }
}

// One entry as "ID HASH KEY".
std::string EntryText(const std::string& key, const MapEntry& entry) {
    // Four hex digits for the id, sixteen for the hash.
    return Hex(entry.id, 4) + ' ' + Hex(entry.hash, 16) + ' ' + EscapeKey(key);
}

// "ID HASH KEY" back; false when it is not one.
bool ParseEntry(std::string_view id, std::string_view hash, std::string_view key, std::string& keyOut,
                MapEntry& entry) {
    // All three parts are parsed before anything is stored, so a failure leaves `entry` and
    // `keyOut` unchanged.
    const std::optional<uint64_t> idValue = ParseHex(id, 4);
    const std::optional<uint64_t> hashValue = ParseHex(hash, 16);
    std::optional<std::string> keyValue = UnescapeKey(key);
    if (!idValue || !hashValue || !keyValue) return false;
    entry = MapEntry{static_cast<uint16_t>(*idValue), *hashValue};
    keyOut = std::move(*keyValue);
    return true;
}

// A journal line carries the hash of the rest of the line at its end.
std::string Checked(const std::string& body) {
    // "put 0001 … key" becomes that text, a space, the 16-digit hash of that text, and a newline.
    return body + ' ' + Hex(ContentHash(body), 16) + '\n';
}

// The file's bytes; nothing, and no reason, when there is no such file.
std::optional<std::string> ReadIfThere(const std::string& path, std::string& reason) {
    // A missing file reads as absent with an empty reason; any other failure keeps its reason.
    std::optional<std::string> text = ReadWholeFile(path, &reason);
    if (!text && errno == ENOENT) reason.clear();
    return text;
}

std::string SystemReason(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// The map file's entries; an empty reason when they were read whole.
std::string ParseMap(std::string_view text, const std::string& name, LoadMap::Entries& entries) {
    // The layout is the header, one entry per line, then "end COUNT HASH". HASH covers every byte
    // up to and including the newline before "end". Entry lines start with hex digits, so the last
    // "\nend " can only be the end line.
    if (text.substr(0, kMapHeader.size()) != kMapHeader) return name + " does not start as a record map";
    const size_t endLine = text.rfind("\nend ");
    if (endLine == std::string_view::npos || text.back() != '\n') return name + " is cut short";
    // Cuts out the end line without its newline.
    const std::vector<std::string_view> end = Split(text.substr(endLine + 1, text.size() - endLine - 2));
    const std::optional<uint64_t> hash = end.size() == 3 ? ParseHex(end[2], 16) : std::nullopt;
    if (!hash || *hash != ContentHash(text.substr(0, endLine + 1))) return name + " fails its checksum";
    size_t count = 0;
    std::string_view body = text.substr(kMapHeader.size(), endLine + 1 - kMapHeader.size());
    while (!body.empty()) {
        const size_t newline = body.find('\n');
        const std::vector<std::string_view> parts = Split(body.substr(0, newline));
        body.remove_prefix(newline + 1);
        std::string key;
        MapEntry entry;
        if (parts.size() != 3 || !ParseEntry(parts[0], parts[1], parts[2], key, entry))
            return name + " line " + std::to_string(count + 2) + " is not an entry";
        // If a key appears twice, the later entry wins.
        entries[std::move(key)] = entry;
        ++count;
    }
    // Compared as text, so an end count written as "07" would not match 7.
    if (std::to_string(count) != end[1])
        return name + " holds " + std::to_string(count) + " entries, not " + std::string(end[1]);
    return {};
}

// Drops every key that holds `id`, which keeps each id on at most one key once the new key is
// stored.
void RemoveId(LoadMap::Entries& entries, uint16_t id) {
    std::erase_if(entries, [id](const auto& item) { return item.second.id == id; });
}

// Replays the journal over entries; an empty reason when every line but a torn last one was
// whole.
std::string ReplayJournal(std::string_view text, const std::string& name, LoadMap::Entries& entries) {
    // Each whole line is "put ID HASH KEY CHECK" or "removed KEY CHECK". A line with no blank has
    // no check and fails.
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        if (newline == std::string_view::npos) return {};  // torn by a crash mid-write: never acknowledged
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        ++lineNumber;
        const size_t lastBlank = line.rfind(' ');
        const std::optional<uint64_t> check =
            lastBlank == std::string_view::npos ? std::nullopt : ParseHex(line.substr(lastBlank + 1), 16);
        const std::string where = name + " line " + std::to_string(lineNumber);
        if (!check || *check != ContentHash(line.substr(0, lastBlank))) return where + " fails its check";
        const std::vector<std::string_view> parts = Split(line.substr(0, lastBlank));
        std::string key;
        MapEntry entry;
        if (parts.size() == 4 && parts[0] == "put" && ParseEntry(parts[1], parts[2], parts[3], key, entry)) {
            RemoveId(entries, entry.id);
            entries[std::move(key)] = entry;
        } else if (parts.size() == 2 && parts[0] == "removed" && UnescapeKey(parts[1])) {
            entries.erase(*UnescapeKey(parts[1]));
        } else {
            return where + " is not a journal entry";
        }
    }
    return {};
}

// The bytes reach the disk before the caller treats the change as done.
bool WriteSynced(int fd, std::string_view bytes) {
    return platform::WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

}  // namespace

// Reads at construction. A damaged map or journal leaves `entries_` empty and `problem_` set
// instead of failing.
LoadMap::LoadMap(std::string folder, uint16_t application) : folder_(std::move(folder)), application_(application) {
    Read();
}

LoadMap::~LoadMap() {
    if (journal_ >= 0) ::close(journal_);
}

// Application 0x12 gives `folder_`/app-0012.map.
std::string LoadMap::MapPath() const {
    return folder_ + "/app-" + Hex(application_, 4) + ".map";
}

std::string LoadMap::JournalPath() const {
    return folder_ + "/app-" + Hex(application_, 4) + ".journal";
}

// The pointer stays valid only until `entries_` next changes.
const MapEntry* LoadMap::Find(std::string_view key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

// Reads the map first and replays the journal over it only if the map read cleanly. If both files
// are missing, the map is empty with no problem. Any problem discards all entries, including those
// already read.
void LoadMap::Read() {
    std::string problem;
    if (const std::optional<std::string> map = ReadIfThere(MapPath(), problem))
        problem = ParseMap(*map, "app-" + Hex(application_, 4) + ".map", entries_);
    if (problem.empty()) {
        if (const std::optional<std::string> journal = ReadIfThere(JournalPath(), problem))
            problem = ReplayJournal(*journal, "app-" + Hex(application_, 4) + ".journal", entries_);
    }
    if (!problem.empty()) {
        entries_.clear();
        problem_ = problem;
    }
}

// Must succeed before `NotePut` or `NoteRemoved`. It creates the folder, saves the current entries
// as a fresh map (which empties the journal), then opens the journal for appending. If it fails,
// `journal_` stays closed and every `Append` fails.
bool LoadMap::Begin(std::string* reason) {
    if (!platform::MakeFolders(folder_)) {
        *reason = SystemReason("create", folder_);
        return false;
    }
    if (!Save(reason)) return false;
    journal_ = ::open(JournalPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (journal_ < 0) {
        *reason = SystemReason("open", JournalPath());
        return false;
    }
    return true;
}

// Fails when `Begin` has not opened the journal.
bool LoadMap::Append(std::string_view line, std::string* reason) {
    if (journal_ < 0 || !WriteSynced(journal_, line)) {
        *reason = SystemReason("write", JournalPath());
        return false;
    }
    return true;
}

// Applies the change in memory first, even when the journal write then fails. Like
// `ReplayJournal`, a put also removes any other key holding the same id.
bool LoadMap::NotePut(const std::string& key, MapEntry entry, std::string* reason) {
    RemoveId(entries_, entry.id);
    entries_[key] = entry;
    return Append(Checked("put " + EntryText(key, entry)), reason);
}

bool LoadMap::NoteRemoved(const std::string& key, std::string* reason) {
    entries_.erase(key);
    return Append(Checked("removed " + EscapeKey(key)), reason);
}

// Replaces the map file as a whole, then empties the journal. After a crash between the two steps,
// the journal's lines replay over the saved map to the same entries, since each put and removal
// reapplied in order changes nothing.
bool LoadMap::Save(std::string* reason) {
    std::string text(kMapHeader);
    for (const auto& [key, entry] : entries_) text += EntryText(key, entry) + '\n';
    // The hash covers the header and all entries, but not the end line itself.
    text += "end " + std::to_string(entries_.size()) + ' ' + Hex(ContentHash(text), 16) + '\n';

    if (!WriteWholeFile(MapPath(), text, reason)) return false;
    // The file on disk is now whole, so an earlier read problem no longer applies.
    problem_.clear();
    // The journal's changes are in the map now; an empty journal starts over.
    if (::truncate(JournalPath().c_str(), 0) != 0 && errno != ENOENT) {
        *reason = SystemReason("empty", JournalPath());
        return false;
    }
    return true;
}

}  // namespace loadstate
