#pragma once
// Lines and fields of a QDT data section.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text functions over the lines of a QDT data section. Positions are byte offsets; kNoPos
// stands for "the end, nothing more".
namespace qdt {

inline constexpr std::size_t kNoPos = std::string_view::npos;

// Which double quote closes a quoted field.
enum class QuoteClose {
    // The first quote followed, after optional spaces and tabs, by a comma or the line end.
    AfterBlanks,
    // The first quote followed directly by a comma or the line end.
    Direct,
};

struct DataLine {
    bool has = false;
    std::string_view line;  // without its CR or LF
    std::size_t next = kNoPos;
};

struct DataField {
    bool has = false;
    std::string_view field;  // a piece of the line: quoted values unchanged, bare values trimmed
    std::size_t next = kNoPos;
};

// The line at pos, up to the first CR or LF; next is the first later byte that is neither.
DataLine NextDataLine(std::string_view text, std::size_t pos);

// One field of a data line starting at pos.
DataField NextDataField(std::string_view line, std::size_t pos, QuoteClose rule = QuoteClose::AfterBlanks);

// Replaces fields with the fields of line; returns their number. The views point into line.
int SplitDataFields(std::string_view line, std::vector<std::string_view>& fields,
                    QuoteClose rule = QuoteClose::AfterBlanks);

// The split that readers use for a data line of a section whose item line has expectedCount
// fields. A value holding a quote, blanks and a comma splits into one field too many under the
// usual rule; when the count is off, the line is split again with the direct rule and that
// split is taken if its count fits. Lines that fit already keep their usual split.
int SplitDataRecord(std::string_view line, int expectedCount, std::vector<std::string_view>& fields);

// text without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace qdt
