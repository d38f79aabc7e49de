#pragma once
// The line reader of vCard and vCalendar text: lines, unfolding, quoted-printable soft line
// breaks, and the cutting of whole objects out of a text or a file read in pieces.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vcc_text.hpp"

namespace download {

// The whole file as one string, ended by CR LF; it ends at the first NUL byte of the file.
// Nothing when the file cannot be read.
std::optional<std::string> LoadTextFile(const std::string& path);

// The line at pos, up to the first CR or LF; next becomes the first position after it that is
// neither CR nor LF, or kNoPosition when the text ends there.
std::string_view GetLine(std::string_view text, size_t pos, size_t& next);

// The next complete top-level object at or after pos as logical lines ended by CR LF; next
// becomes the position after its END line. Empty (next unchanged) when none is complete.
std::string SelectvCCString(std::string_view text, size_t pos, size_t& next, ReadMode mode = ReadMode::Classic);

class FileLines;

// The top-level objects of a file one after another, each as SelectvCCString cuts it out of
// LoadTextFile's text, with the file read in pieces instead of held whole.
class ObjectReader {
public:
    ObjectReader(const std::string& path, ReadMode mode);
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    bool Opened() const;
    // The next complete object; empty when none is left.
    std::string Next();
    // True when nothing follows the last object cut out.
    bool AtEnd() const;
    // True when reading the file failed.
    bool Failed() const;
    uint64_t BytesRead() const;
    uint64_t FileSize() const;

private:
    std::unique_ptr<FileLines> lines_;
    ReadMode mode_;
};

// The object model's view of the reader: how one content line starts, and the cutting of a
// nested object out of the text held whole.

// The four object types of the classic rules.
bool IsTypeWord(std::string_view upperTrimmed);

// What the object cutter needs of a content line: whether it names BEGIN or END, its
// encoding and, for those two, its first value in upper case. The value is not decoded here
// beyond that, so a quoted-printable escape split by a soft line break is judged on the
// joined line only.
struct LineHead {
    bool hasColon = false;
    bool isBegin = false;
    bool isEnd = false;
    int encoding = 0;
    std::string firstValueUpper;
};
LineHead ReadLineHead(std::string_view line, ReadMode mode);

enum class SelectStatus { Found, NoBegin, Unclosed };
// The object whose BEGIN is the first at or after pos into out; next becomes the position
// after its END line when it is found.
SelectStatus SelectObject(std::string_view text, size_t pos, size_t& next, std::string& out, ReadMode mode);

}  // namespace download
