// Writing the organizer's JSON record, replaced in one step at each flush.
#include "journal.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "json_text.hpp"

namespace sim {

namespace {
// Every list appears in the record, empty or not, so a reader never has to guess.
const char* const kLists[] = {
    "commands",      "records_put", "payloads",     "category_boxes_sent", "category_boxes_received",
    "program_files", "restores",    "unlock_codes", "line_rates_seen",     "faults",
    "violations"};
}  // namespace

// Creating each list with operator[] up front makes Render emit every name in kLists as an empty
// array until something is added to it.
Journal::Journal(std::string path) : path_(std::move(path)) {
    for (const char* name : kLists) lists_[name];
}

// Replacing an existing key in place keeps the header in the order keys were first set, so a
// repeated SetHeader with the same key changes the value without moving or duplicating the member.
void Journal::SetHeader(const std::string& key, const std::string& json) {
    for (auto& [name, value] : header_) {
        if (name == key) {
            value = json;
            dirty_ = true;
            return;
        }
    }
    header_.emplace_back(key, json);
    dirty_ = true;
}

// A list name not in kLists is created on first use and then rendered like the fixed ones.
void Journal::Add(const std::string& list, std::string json) {
    lists_[list].push_back(std::move(json));
    dirty_ = true;
}

void Journal::Violation(const std::string& kind, const std::string& detail) {
    Add("violations", JsonObject().Str("kind", kind).Str("detail", detail).Done());
}

void Journal::SetLive(const std::string& key, std::function<std::string()> render) {
    live_.emplace_back(key, std::move(render));
    dirty_ = true;
}

// find rather than operator[] keeps a lookup of an unknown name from adding an empty list to the
// record.
size_t Journal::Count(const std::string& list) const {
    auto it = lists_.find(list);
    return it == lists_.end() ? 0 : it->second.size();
}

// Members come out as header entries in insertion order, then live sections (each render function
// is called at this moment), then the lists in the map's alphabetical order.
std::string Journal::Render() const {
    JsonObject root;
    for (const auto& [key, json] : header_) root.Raw(key, json);
    for (const auto& [key, render] : live_) root.Raw(key, render());
    for (const auto& [key, items] : lists_) root.Raw(key, JsonArray(items));
    return root.Done() + "\n";
}

void Journal::Flush() {
    // Without a path nothing is ever written; the dirty flag is cleared before rendering.
    if (!dirty_ || path_.empty()) return;
    dirty_ = false;
    std::string text = Render();
    std::string temporary = path_ + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("organizer-sim: record");
        return;
    }
    // write may accept only part of the text, so the loop resumes at offset done; a zero or
    // negative return ends it early.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // The rename happens only after the full text reached the temporary file, so the file at path_
    // holds either the previous complete record or the new one.
    if (done != text.size() || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::perror("organizer-sim: record");
    }
}

}  // namespace sim
