// The organizer's category boxes: reading one, adding a category in its free slot, and the
// category column rewritten in a data section for a chosen category.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jex/category_box.hpp"
#include "targets.hpp"

namespace fuzz {

namespace {

std::uint32_t Be(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Checks the layout of a box that was read: entries one after the other from the record on.
void CheckLayout(std::string_view box, const jex::CategoryBox& parsed) {
    Check(parsed.head == box.find('\r') + 2, "the box starts after its text head");
    Check(parsed.record + 23 <= box.size(), "the category record lies inside the box");
    std::size_t at = parsed.record + 23;
    for (const jex::CategoryEntry& entry : parsed.entries) {
        Check(entry.offset == at, "entries follow each other");
        Check(at + entry.Size() <= box.size() + 1, "an entry lies inside the box");
        Check(entry.name == box.substr(at + 2, entry.name.size()), "an entry's name is its bytes");
        at += entry.Size();
    }
    Check(parsed.entries.size() == static_cast<std::uint8_t>(box[parsed.record + 22]), "the box holds N entries");
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + separator.size();
    }
}

// The input's lines as the rewrite takes them: up to a NUL or 0x1A byte, ended by CR LF, a
// lone CR or a lone LF.
std::vector<std::string_view> DataLines(std::string_view data) {
    data = data.substr(0, std::min(data.find('\0'), data.find('\x1A')));
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = data.size();
        lines.push_back(data.substr(pos, end - pos));
        if (end + 1 < data.size() && data[end] == '\r' && data[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

}  // namespace

// Byte 0: the length of the QDT category that follows it; the rest is the box as the
// organizer sends it. A category added in the free slot reads back in its place, with every
// other entry as it was, the marker set and the size fields grown by the difference.
void CategoryBox(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nameLength = std::min<std::size_t>(data[0], input.size());
    const std::string_view name = input.substr(0, nameLength);
    const std::string_view box = input.substr(nameLength);

    const std::optional<jex::CategoryBox> parsed = jex::ParseCategoryBox(box);
    if (!parsed) return;
    CheckLayout(box, *parsed);
    const int found = parsed->Find(name);
    Check(found < 0 || parsed->entries[static_cast<std::size_t>(found)].name == name, "found by its name");
    const int free = parsed->FirstFree();
    if (found >= 0 || free < 0) return;

    const std::optional<std::string> grown = jex::BoxWithCategory(box, *parsed, free, name);
    Check(grown.has_value(), "a category of at most 255 bytes fits a free slot");
    const jex::CategoryEntry& slot = parsed->entries[static_cast<std::size_t>(free)];
    const std::uint32_t growth = static_cast<std::uint32_t>(name.size() - slot.name.size());
    Check(grown->size() == box.size() + name.size() - slot.name.size(), "the box grows by the difference");
    const std::optional<jex::CategoryBox> reread = jex::ParseCategoryBox(*grown);
    Check(reread.has_value(), "the written box reads back");
    CheckLayout(*grown, *reread);
    Check(reread->entries.size() == parsed->entries.size(), "the written box has as many entries");
    for (std::size_t i = 0; i < parsed->entries.size(); ++i) {
        const jex::CategoryEntry& entry = reread->entries[i];
        if (static_cast<int>(i) == free) {
            Check(entry.name == name && entry.state == jex::kNewCategoryState, "the new category is in the free slot");
        } else {
            Check(entry.name == parsed->entries[i].name && entry.state == parsed->entries[i].state,
                  "the other entries stay as they were");
        }
    }
    Check(reread->Find(name) == free, "the new category is found where it was written");
    Check(static_cast<std::uint8_t>((*grown)[reread->head + 1]) == jex::kWrittenBackMarker, "the marker is set");
    const std::size_t r = parsed->record;
    Check(Be(*grown, r + 4, 4) == Be(box, r + 4, 4) + growth && Be(*grown, r + 14, 4) == Be(box, r + 14, 4) + growth &&
              Be(*grown, r + 20, 2) == ((Be(box, r + 20, 2) + growth) & 0xFFFF),
          "the size fields grow by the difference");
}

// Byte 0 chooses the application letter; the chosen category's name runs to the first NUL,
// the data section follows it. Every data line gets the category value in the item line's
// CGR1 column; all other lines and fields stay as they were.
void CategoryColumn(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    static constexpr std::string_view kLetters = "ADEGMTUWVX";
    const char letter = kLetters[data[0] % kLetters.size()];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = std::min(input.find('\0'), input.size());
    const std::string_view name = input.substr(0, nul);
    const std::string_view section = input.substr(std::min(nul + 1, input.size()));

    if (const auto application = jex::FindApplicationLine(section)) {
        Check(application->offset + application->length <= section.size(), "the application line is inside");
        const std::string_view line = section.substr(application->offset, application->length);
        Check(line.starts_with("\"C\"") && line.find_first_of("\r\n") == std::string_view::npos,
              "the application line is one line starting with \"C\"");
        Check(application->letter == (line.size() > 5 ? line[5] : '\0'), "the letter is the line's sixth character");
    }

    const std::string value = jex::CategoryColumnValue(name, letter);
    Check(value.size() >= 2 && value.front() == '"' && value.back() == '"', "the value is quoted");
    if (letter != 'U') {
        Check(value.size() == name.size() * 2 + 2 && value.find_first_not_of("0123456789ABCDEF", 1) == value.size() - 1,
              "the value is the name in upper-case hexadecimal");
    }

    const std::optional<std::string> rewritten = jex::RewriteCategoryColumn(section, value);
    if (!rewritten) return;
    Check(rewritten->ends_with("\r\n\x1A"), "the rewritten section ends with its last line and 0x1A");
    // A name of the organizer's own is printable; one with a separator or a line end cannot
    // be told apart from the line's own fields afterwards.
    if (value.find_first_of(std::string_view(",\r\n\0\x1A", 5)) != std::string::npos) return;
    const std::vector<std::string_view> before = DataLines(section);
    std::vector<std::string_view> after = Split(std::string_view(*rewritten).substr(0, rewritten->size() - 3), "\r\n");
    Check(after.size() == before.size(), "the rewrite keeps every line");
    std::optional<std::size_t> column;
    std::size_t dataLines = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::vector<std::string_view> fields = Split(before[i], ",");
        if (before[i].size() >= 3 && (before[i].substr(0, 3) == "\"I\"" || before[i].substr(0, 3) == "\"i\"")) {
            column.reset();
            for (std::size_t f = 0; f < fields.size() && !column; ++f)
                if (fields[f] == "\"CGR1\"") column = f;
            Check(column.has_value(), "an item line without CGR1 fails the rewrite");
        }
        if (!before[i].starts_with("\"D\"")) {
            Check(after[i] == before[i], "other lines stay as they were");
            continue;
        }
        Check(column.has_value(), "a data line before any item line fails the rewrite");
        ++dataLines;
        std::vector<std::string_view> expected = fields;
        if (*column < expected.size()) expected[*column] = value;
        Check(Split(after[i], ",") == expected, "a data line gets the value in its category column");
    }
    Check(dataLines > 0, "a rewrite without data lines fails");
}

}  // namespace fuzz
