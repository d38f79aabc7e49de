// Category boxes and the DM category-column rewrite.
#include "jex/category_box.hpp"

#include <cstdio>

namespace jex {
namespace {

// Reads width bytes at `at` as one big-endian number: bytes 00 00 01 02 with width 4 give 258. The
// caller keeps at + width within bytes.
uint32_t Be(std::string_view bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Adds delta to the big-endian field in place. The sum wraps at the field's width, and a negative
// delta arrives as its two's complement: a 2-byte field 0x0010 with delta -3 becomes 0x000D.
void AddBe(std::string& bytes, size_t at, size_t width, long delta) {
    uint32_t value = Be(bytes, at, width) + static_cast<uint32_t>(delta);
    for (size_t i = 0; i < width; ++i) bytes[at + width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Only the line's lower-case letters are folded, so the prefix must already be upper case: "i"
// matches "I".
bool StartsNoCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = line[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// Splits at every comma, quoted or not. An empty line gives one empty field, and a trailing comma
// gives an empty last field, so joining the fields with commas rebuilds the line.
std::vector<std::string_view> SplitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// A NUL or 0x1A byte ends the data even before the buffer does.
bool EndOfData(char c) {
    return c == '\0' || c == '\x1A';
}

}  // namespace

// The index of the first entry whose state is kFreeSlot, or -1 when no entry has it.
int CategoryBox::FirstFree() const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].state == kFreeSlot) return static_cast<int>(i);
    return -1;
}

// Exact, case-sensitive match; the first match wins, and -1 when there is none.
int CategoryBox::Find(std::string_view name) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return static_cast<int>(i);
    return -1;
}

// The head starts two bytes past the first CR, taken as CR LF. The 4-byte big-endian number at
// head + 5 is how far past the 9-byte head the record starts. The record needs 23 bytes, and its
// last byte counts the entries that follow. Each entry takes 3 more bytes than its name: a state
// byte, a length byte, the name and one byte more. Example: a CR at 10 gives head 12, and a length
// of 32 gives record 53, with the entries from 76.
std::optional<CategoryBox> ParseCategoryBox(std::string_view box) {
    CategoryBox parsed;
    size_t cr = box.find('\r');
    if (cr == std::string_view::npos) return std::nullopt;
    parsed.head = cr + 2;
    if (parsed.head + 9 > box.size()) return std::nullopt;
    // Summed in 64 bits so that a huge length cannot wrap past the size check.
    const uint64_t record = parsed.head + 9 + uint64_t{Be(box, parsed.head + 5, 4)};
    if (record + 23 > box.size()) return std::nullopt;
    parsed.record = static_cast<size_t>(record);
    const size_t count = static_cast<uint8_t>(box[parsed.record + 22]);
    size_t at = parsed.record + 23;
    for (size_t i = 0; i < count; ++i) {
        if (at + 2 > box.size()) return std::nullopt;
        const size_t length = static_cast<uint8_t>(box[at + 1]);
        if (at + length + 3 > box.size()) return std::nullopt;
        parsed.entries.push_back({at, static_cast<uint8_t>(box[at]), std::string(box.substr(at + 2, length))});
        at += length + 3;
    }
    return parsed;
}

// Splices the slot's old bytes out and puts in the new state, the length, the name and a NUL. The
// growth may be negative when the new name is shorter.
std::optional<std::string> BoxWithCategory(std::string_view box, const CategoryBox& parsed, int index,
                                           std::string_view name) {
    if (index < 0 || static_cast<size_t>(index) >= parsed.entries.size() || name.size() > 0xFF) return std::nullopt;
    const CategoryEntry& slot = parsed.entries[static_cast<size_t>(index)];
    const long growth = static_cast<long>(name.size()) - static_cast<long>(slot.name.size());
    std::string out(box.substr(0, slot.offset));
    out.push_back(static_cast<char>(kNewCategoryState));
    out.push_back(static_cast<char>(name.size()));
    out.append(name);
    out.push_back('\0');
    out.append(box.substr(slot.offset + slot.Size()));
    // The head and the record come before the slot, so the offsets taken from the unspliced box
    // still point at them.
    out[parsed.head + 1] = static_cast<char>(kWrittenBackMarker);
    // Three size fields of the record follow the change in length, for example +4 when an empty
    // slot takes "Work".
    AddBe(out, parsed.record + 4, 4, growth);
    AddBe(out, parsed.record + 14, 4, growth);
    AddBe(out, parsed.record + 20, 2, growth);
    return out;
}

// Finds the first line that starts with "C". The letter is the sixth byte, as in "C","A", or NUL
// when the line is shorter than that.
std::optional<ApplicationLine> FindApplicationLine(std::string_view data) {
    size_t pos = 0;
    while (pos < data.size() && !EndOfData(data[pos])) {
        size_t end = pos;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n' && !EndOfData(data[end])) ++end;
        std::string_view line = data.substr(pos, end - pos);
        // The line's own offset, wherever blank lines put it.
        if (line.starts_with("\"C\"")) return ApplicationLine{pos, line.size(), line.size() > 5 ? line[5] : '\0'};
        // CR LF counts as one break; a lone CR or LF is one byte, and a terminator stops the scan
        // there.
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
        pos = end < data.size() && !EndOfData(data[end]) ? end + 1 : end;
    }
    return std::nullopt;
}

// D, E and G share one box. V gets an empty name, which is not the same as nullopt for an unknown
// letter.
std::optional<std::string> CategoryBoxName(char letter) {
    switch (letter) {
        case 'A':
            return "S1:ADDRCTG1.BOX";
        case 'D':
        case 'E':
        case 'G':
            return "S1:ACTCTG1.BOX";
        case 'M':
            return "S1:MEMOCTG1.BOX";
        case 'T':
            return "S1:EXPECTG1.BOX";
        case 'U':
            return "S1:USRFCTG1.BOX";
        case 'W':
            return "S1:CLBKCTG1.BOX";
        case 'V':
            return "";
        default:
            return std::nullopt;
    }
}

// For U the name goes in as it stands; any other letter writes each byte as two hex digits, so
// "ab" becomes "6162", quoted.
std::string CategoryColumnValue(std::string_view name, char letter) {
    std::string value = "\"";
    if (letter == 'U') {
        value.append(name);
    } else {
        for (char c : name) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
            value.append(hex, 2);
        }
    }
    value.push_back('"');
    return value;
}

// Each "I" line finds the CGR1 column again, and later "D" lines use that column. A "D" line
// before any "I" line, or an "I" line without CGR1, fails the whole rewrite.
std::optional<std::string> RewriteCategoryColumn(std::string_view data, std::string_view value) {
    std::string out;
    out.reserve(data.size() + 64);
    std::optional<size_t> column;
    size_t rewritten = 0;
    size_t pos = 0;
    // Lines end at CR LF (or a lone CR or LF); the data ends at its NUL or 0x1A byte.
    while (pos < data.size() && !EndOfData(data[pos])) {
        size_t end = pos;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n' && !EndOfData(data[end])) ++end;
        std::string_view line = data.substr(pos, end - pos);
        if (StartsNoCase(line, "\"I\"")) {
            std::vector<std::string_view> fields = SplitCommas(line);
            column.reset();
            for (size_t i = 0; i < fields.size() && !column; ++i)
                if (fields[i] == "\"CGR1\"") column = i;
            if (!column) return std::nullopt;
            out.append(line);
        } else if (line.starts_with("\"D\"")) {
            if (!column) return std::nullopt;
            std::vector<std::string_view> fields = SplitCommas(line);
            // A "D" line too short for the column is written unchanged but still counted.
            if (*column < fields.size()) fields[*column] = value;
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i > 0) out.push_back(',');
                out.append(fields[i]);
            }
            ++rewritten;
        } else {
            // Any other line, an empty one included, stays as it is.
            out.append(line);
        }
        // Every line comes out ending in CR LF, and anything after the terminator is dropped.
        out.append("\r\n");
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
        pos = end < data.size() && !EndOfData(data[end]) ? end + 1 : end;
    }
    // Data without any "D" line counts as a failure.
    if (rewritten == 0) return std::nullopt;
    out.push_back('\x1A');
    return out;
}

}  // namespace jex
