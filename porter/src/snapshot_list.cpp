// Reading the tool's JSON snapshot list: a small reader for the one shape it writes.
#include "porter/snapshot_list.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace porter {
namespace {

// Reads one JSON value as text: strings unescaped (\u00XX as the byte, which is how the
// suite writes single-byte text), numbers and literals as written, an array as its items
// joined with ", ", an object as "key: value" items. Objects in the list are read by
// ReadEntry; deeper ones only need to become text.
class Reader {
public:
    // Keeps a reference to the text, so the string must outlive the Reader. ParseSnapshotList's
    // argument does so for the whole parse.
    explicit Reader(const std::string& text) : text_(text) {}

    // Accepts only a top-level array of entry objects with nothing but whitespace after it. A
    // single bad entry rejects the whole list rather than being skipped, while "[]" gives an empty
    // list.
    std::optional<std::vector<SnapshotEntry>> List() {
        std::vector<SnapshotEntry> entries;
        if (!Take('[')) return std::nullopt;
        if (Take(']')) return End() ? std::optional(entries) : std::nullopt;
        do {
            std::optional<SnapshotEntry> entry = ReadEntry();
            if (!entry) return std::nullopt;
            entries.push_back(std::move(*entry));
        } while (Take(','));
        if (!Take(']') || !End()) return std::nullopt;
        return entries;
    }

private:
    std::optional<SnapshotEntry> ReadEntry() {
        SnapshotEntry entry;
        // Unknown keys are ignored, and a repeated key keeps its last value. "damaged" is set only
        // when the value's text is exactly true, whether written as the bare literal or as the
        // string "true".
        bool ok = Members([&](const std::string& key, const std::string& value) {
            if (key == "name") entry.name = value;
            if (key == "time") entry.time = value;
            if (key == "organizer") entry.organizer = value;
            if (key == "applications") entry.applications = value;
            if (key == "counts") entry.counts = value;
            if (key == "damaged") entry.damaged = value == "true";
            if (key == "reason") entry.reason = value;
        });
        // A snapshot that cannot be named cannot be restored.
        if (!ok || entry.name.empty()) return std::nullopt;
        return entry;
    }

    template <typename Member>
    bool Members(Member&& member) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::optional<std::string> key = String();
            if (!key || !Take(':')) return false;
            std::optional<std::string> value = Value();
            if (!value) return false;
            member(*key, *value);
        } while (Take(','));
        return Take('}');
    }

    // Counts nesting on every value, so input nested deeper than kDeepest fails instead of
    // recursing without bound. The depth is restored whether the value succeeds or fails.
    std::optional<std::string> Value() {
        if (++depth_ > kDeepest) return std::nullopt;
        std::optional<std::string> value = ValueHere();
        --depth_;
        return value;
    }

    std::optional<std::string> ValueHere() {
        Blanks();
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '"') return String();
        std::string joined;
        if (c == '[') {
            ++at_;
            // Nested arrays flatten into one list: [1, [2, 3]] gives "1, 2, 3".
            if (Take(']')) return joined;
            do {
                std::optional<std::string> item = Value();
                if (!item) return std::nullopt;
                joined += (joined.empty() ? "" : ", ") + *item;
            } while (Take(','));
            return Take(']') ? std::optional(joined) : std::nullopt;
        }
        if (c == '{') {
            // An object becomes its pairs joined with ", ": {"a": 1, "b": 2} gives "a: 1, b: 2".
            bool ok = Members([&](const std::string& key, const std::string& value) {
                joined += (joined.empty() ? "" : ", ") + key + ": " + value;
            });
            return ok ? std::optional(joined) : std::nullopt;
        }
        // A bare token is a run of letters, digits, '-', '+' and '.', taken as written without
        // checking its form. So 12.5e+3 and true both pass, while an empty token, such as at a
        // stray comma, fails.
        const size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
                                      text_[at_] == '+' || text_[at_] == '.'))
            ++at_;
        if (at_ == start) return std::nullopt;
        return text_.substr(start, at_ - start);
    }

    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string value;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                value += c;
                continue;
            }
            // A backslash as the last character of the text fails the string.
            if (at_ >= text_.size()) return std::nullopt;
            switch (char escape = text_[at_++]) {
                case 'n':
                    value += '\n';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 'b':
                    value += '\b';
                    break;
                case 'f':
                    value += '\f';
                    break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return std::nullopt;
                    const std::string hex = text_.substr(at_, 4);
                    if (!std::all_of(hex.begin(), hex.end(),
                                     [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); }))
                        return std::nullopt;
                    const long code = std::strtol(hex.c_str(), nullptr, 16);
                    value += code < 0x100 ? static_cast<char>(code) : '?';
                    at_ += 4;
                    break;
                }
                default:
                    value += escape;  // \" \\ \/
                    break;
            }
        }
        // A string with no closing quote fails.
        if (!Take('"')) return std::nullopt;
        return value;
    }

    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Skips whitespace before testing, so every caller accepts blanks before punctuation. On a
    // mismatch the position stays just after those blanks.
    bool Take(char wanted) {
        Blanks();
        if (at_ >= text_.size() || text_[at_] != wanted) return false;
        ++at_;
        return true;
    }
    bool End() {
        Blanks();
        return at_ == text_.size();
    }

    // The entry object's member values count as level 1, so a value may hold up to seven further
    // levels of arrays or objects.
    static constexpr int kDeepest = 8;
    const std::string& text_;
    size_t at_ = 0;
    int depth_ = 0;
};

}  // namespace

std::optional<std::vector<SnapshotEntry>> ParseSnapshotList(const std::string& json) {
    return Reader(json).List();
}

// A damaged entry shows only its name and reason. Any other entry shows time, organizer and
// applications separated by three spaces, plus counts when there are any.
std::string SnapshotLine(const SnapshotEntry& entry) {
    if (entry.damaged) return entry.name + "   damaged: " + entry.reason;
    std::string line = entry.time + "   " + entry.organizer + "   " + entry.applications;
    if (!entry.counts.empty()) line += "   " + entry.counts;
    return line;
}

// Keeps the first entry seen for each organizer, in input order, so the result is the newest only
// when the list comes newest first. Entries with an empty organizer form one group.
std::vector<SnapshotEntry> NewestPerOrganizer(const std::vector<SnapshotEntry>& entries) {
    std::vector<SnapshotEntry> newest;
    for (const SnapshotEntry& entry : entries)
        if (std::none_of(newest.begin(), newest.end(),
                         [&](const SnapshotEntry& seen) { return seen.organizer == entry.organizer; }))
            newest.push_back(entry);
    return newest;
}

}  // namespace porter
