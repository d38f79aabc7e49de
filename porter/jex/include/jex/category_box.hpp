#pragma once
// The organizer's category boxes and the data-section edits of the category step, as pure
// functions on bytes: box names, reading a box by its positions, adding a category in a free
// slot, and rewriting the category column of a DM data section.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jex {

inline constexpr uint8_t kFreeSlot = 0xFF;
inline constexpr uint8_t kNewCategoryState = 0xF0;
inline constexpr uint8_t kWrittenBackMarker = 0x69;
// The catch-all category's fixed position, and its names.
inline constexpr int kCatchAllIndex = 12;
inline constexpr std::string_view kMiscName = "MISC.";
inline constexpr std::string_view kOthersName = "OTHERS";

struct CategoryEntry {
    size_t offset = 0;  // of the state byte
    uint8_t state = 0;
    std::string name;
    size_t Size() const { return name.size() + 3; }
};

struct CategoryBox {
    size_t head = 0;    // H: the byte after the text head
    size_t record = 0;  // R: the category record
    std::vector<CategoryEntry> entries;
    // The first free slot, or -1.
    int FirstFree() const;
    // Position of the entry named exactly so, or -1.
    int Find(std::string_view name) const;
};

// Reads a box by its positions; nothing when a position or entry lies outside it.
std::optional<CategoryBox> ParseCategoryBox(std::string_view box);

// The box with the category in the free slot `index`: marker byte set, size fields grown by
// the difference in length. Nothing when the name does not fit a length byte.
std::optional<std::string> BoxWithCategory(std::string_view box, const CategoryBox& parsed, int index,
                                           std::string_view name);

// The application line of a data section (the first line starting with "C").
struct ApplicationLine {
    size_t offset = 0;  // in the data section
    size_t length = 0;
    char letter = 0;  // 0 when the line is too short to hold one
};
std::optional<ApplicationLine> FindApplicationLine(std::string_view data);

// The category box of an application letter; "" for V (nothing to resolve); nothing for
// letters without a box.
std::optional<std::string> CategoryBoxName(char letter);

// The category column's new value for a chosen name: the name for user files (U), its bytes
// as upper-case hexadecimal for every other application; in double quotes.
std::string CategoryColumnValue(std::string_view name, char letter);

// The data section with every data line's category column (the item line's "CGR1" field) set
// to value, ending with 0x1A. Nothing when no item line names the column before the first
// data line, or no data line was rewritten.
std::optional<std::string> RewriteCategoryColumn(std::string_view data, std::string_view value);

}  // namespace jex
