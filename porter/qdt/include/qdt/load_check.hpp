#pragma once
// A dry run of a Load: what each record of a QDT file loses on its way into the organizer,
// and the memory the Load needs, as text for people and as JSON for scripts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qdt {

class CQdtFile;

// One thing a Load (or the conversion before it) would do to one object.
struct CheckEntry {
    std::size_t line = 0;  // the object's first line in the file, from 1; 0 for the whole file
    std::string object;    // its name or first text, as the organizer would show it
    std::string kind;      // "shortened", "cleaned", "skipped", ...
    std::string field;     // the field concerned; empty for the whole object
    std::string detail;    // why, or what the limit is
};

struct LoadCheck {
    std::vector<CheckEntry> entries;
    // Named counts in the order they are shown: ("records", 12), ("loaded", 11), ...
    std::vector<std::pair<std::string, std::size_t>> totals;
    std::int32_t memoryBytes = 0;  // the data size a Load sends
    std::string memoryText;        // as the downloader shows it: " 2", " < 1"; empty: nothing to load
    // Changes counted in the totals but listed by no entry (characters written as '?').
    std::size_t unlistedChanges = 0;

    // Whether the Load would lose or change anything: the dry run's exit status 1.
    bool Changes() const { return !entries.empty() || unlistedChanges > 0; }
};

// Checks a file that CQdtFile::Read accepted as a Load into an RV organizer converts it
// (CQdtToRv's records), without opening any port. Files that go to the organizer as they are
// (user files, programs) only get their memory.
LoadCheck CheckLoad(const CQdtFile& file);

// The entries' counts by kind, added to totals after those already there.
void AddKindTotals(LoadCheck& check);

// The report: one line per entry, the totals, the memory; and the same as one JSON document
// ({"file", "objects": [{"line", "object", "kind", "field", "detail"}], "totals", "memory":
// {"bytes", "kilobytes"} or null}).
// Text of the organizer's code page is taken as Latin-1 for JSON.
std::string LoadCheckText(const LoadCheck& check, const std::string& fileName);
std::string LoadCheckJson(const LoadCheck& check, const std::string& fileName);
// Either of the two.
std::string LoadCheckReport(const LoadCheck& check, const std::string& fileName, bool json);

}  // namespace qdt
