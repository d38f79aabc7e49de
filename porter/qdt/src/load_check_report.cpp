// The dry run's report: lines for people, one JSON document for scripts.
#include <algorithm>
#include <cstdio>

#include "platform/text.hpp"
#include "qdt/load_check.hpp"

namespace qdt {

namespace {

// A JSON string of text as read (UTF-8, kept as it is) or in the organizer's single-byte
// code page (bytes from 0x80 taken as Latin-1 and written as UTF-8); control bytes as
// escapes, so any text gives valid JSON.
std::string Quoted(std::string_view text) {
    const bool utf8 = platform::IsUtf8(text);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else if (byte >= 0x80 && !utf8) {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Control bytes of a name or value shown as blanks, so one entry stays one line.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return line;
}

}  // namespace

void AddKindTotals(LoadCheck& check) {
    std::vector<std::pair<std::string, std::size_t>> kinds;
    for (const CheckEntry& entry : check.entries) {
        auto found =
            std::find_if(kinds.begin(), kinds.end(), [&](const auto& kind) { return kind.first == entry.kind; });
        if (found == kinds.end())
            kinds.emplace_back(entry.kind, 1);
        else
            ++found->second;
    }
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
    if (check.entries.empty()) text += "Everything is loaded as it is.\n";
    std::string totals;
    for (const auto& [name, count] : check.totals)
        totals += (totals.empty() ? "" : ", ") + name + " " + std::to_string(count);
    if (!totals.empty()) text += "Totals: " + totals + ".\n";
    text += check.memoryText.empty() ? std::string("Nothing would be loaded.\n")
                                     : "Organizer Memory Required (KB):" + check.memoryText + "\n";
    return text;
}

std::string LoadCheckJson(const LoadCheck& check, const std::string& fileName) {
    std::string json = "{\"file\": " + Quoted(fileName) + ", \"objects\": [";
    bool first = true;
    for (const CheckEntry& entry : check.entries) {
        json += first ? "\n  " : ",\n  ";
        first = false;
        json += "{\"line\": " + std::to_string(entry.line) + ", \"object\": " + Quoted(entry.object) +
                ", \"kind\": " + Quoted(entry.kind) + ", \"field\": " + Quoted(entry.field) +
                ", \"detail\": " + Quoted(entry.detail) + "}";
    }
    json += "],\n \"totals\": {";
    first = true;
    for (const auto& [name, count] : check.totals) {
        json += (first ? "" : ", ") + Quoted(name) + ": " + std::to_string(count);
        first = false;
    }
    json += "},\n \"memory\": ";
    if (check.memoryText.empty())
        json += "null";
    else
        json += "{\"bytes\": " + std::to_string(check.memoryBytes) +
                ", \"kilobytes\": " + Quoted(platform::TrimBlanks(check.memoryText)) + "}";
    json += "}\n";
    return json;
}

std::string LoadCheckReport(const LoadCheck& check, const std::string& fileName, bool json) {
    return json ? LoadCheckJson(check, fileName) : LoadCheckText(check, fileName);
}

}  // namespace qdt
