// The dry run's report: lines for people, one JSON document for scripts.
#include <algorithm>
#include <cstdio>

#include "platform/text.hpp"
#include "qdt/load_check.hpp"

namespace qdt {

namespace {

// Control bytes of a name or value shown as blanks, so one entry stays one line.
std::string OneLine(std::string_view text) {
    // Works on a copy: every byte below 0x20 (CR, LF and 0x1F among them) and every 0x7F byte
    // becomes one blank, so the text keeps its length.
    std::string line(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return line;
}

}  // namespace

void AddKindTotals(LoadCheck& check) {
    // Kinds are kept in the order they first appear, found by a linear search. Entries of kinds
    // skipped, cleaned, skipped give the totals skipped 2, cleaned 1.
    std::vector<std::pair<std::string, std::size_t>> kinds;
    for (const CheckEntry& entry : check.entries) {
        auto found =
            std::find_if(kinds.begin(), kinds.end(), [&](const auto& kind) { return kind.first == entry.kind; });
        if (found == kinds.end())
            kinds.emplace_back(entry.kind, 1);
        else
            ++found->second;
    }
    // Appended after any totals already present, so the record and loaded counts that
    // RecordChecker::Run adds come before the kinds.
    check.totals.insert(check.totals.end(), kinds.begin(), kinds.end());
}

std::string LoadCheckText(const LoadCheck& check, const std::string& fileName) {
    std::string text = fileName + ":\n";
    for (const CheckEntry& entry : check.entries) {
        text += entry.line > 0 ? "line " + std::to_string(entry.line) : std::string("file");
        if (!entry.object.empty()) text += " \"" + OneLine(entry.object) + "\"";
        text += ": " + entry.kind;
        if (!entry.field.empty()) text += " " + entry.field;
        text += ": " + OneLine(entry.detail) + "\n";
    }
    // Shown only when no entry at all was added.
    if (check.entries.empty()) text += "Everything is loaded as it is.\n";
    std::string totals;
    for (const auto& [name, count] : check.totals)
        totals += (totals.empty() ? "" : ", ") + name + " " + std::to_string(count);
    if (!totals.empty()) text += "Totals: " + totals + ".\n";
    // An empty memory text prints that nothing would be loaded. Otherwise the text is appended as
    // it stands, with its own leading blank.
    text += check.memoryText.empty() ? std::string("Nothing would be loaded.\n")
                                     : "Organizer Memory Required (KB):" + check.memoryText + "\n";
    return text;
}

std::string LoadCheckJson(const LoadCheck& check, const std::string& fileName) {
    std::string json = "{\"file\": " + platform::JsonQuoted(fileName) + ", \"objects\": [";
    bool first = true;
    for (const CheckEntry& entry : check.entries) {
        json += first ? "\n  " : ",\n  ";
        first = false;
        // Every string goes through JsonQuoted, and the line goes out as a bare number, 0
        // included.
        json += "{\"line\": " + std::to_string(entry.line) + ", \"object\": " + platform::JsonQuoted(entry.object) +
                ", \"kind\": " + platform::JsonQuoted(entry.kind) +
                ", \"field\": " + platform::JsonQuoted(entry.field) +
                ", \"detail\": " + platform::JsonQuoted(entry.detail) + "}";
    }
    json += "],\n \"totals\": {";
    first = true;
    for (const auto& [name, count] : check.totals) {
        json += (first ? "" : ", ") + platform::JsonQuoted(name) + ": " + std::to_string(count);
        first = false;
    }
    json += "},\n \"memory\": ";
    // memory is null when no size text is set. Otherwise it holds the byte count and the kilobyte
    // text with its blanks trimmed, so " < 1" becomes "< 1".
    if (check.memoryText.empty())
        json += "null";
    else
        json += "{\"bytes\": " + std::to_string(check.memoryBytes) +
                ", \"kilobytes\": " + platform::JsonQuoted(platform::TrimBlanks(check.memoryText)) + "}";
    json += "}\n";
    return json;
}

std::string LoadCheckReport(const LoadCheck& check, const std::string& fileName, bool json) {
    return json ? LoadCheckJson(check, fileName) : LoadCheckText(check, fileName);
}

}  // namespace qdt
