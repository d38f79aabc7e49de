#pragma once
// The line reader of vCard and vCalendar text: lines, unfolding, quoted-printable soft line
// breaks, and the cutting of whole objects out of a text or a file read in pieces.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcc_text.hpp"

namespace download {

// The whole file as one string, ended by CR LF; it ends at the first NUL byte of the file.
// Nothing when the file cannot be read.
std::optional<std::string> LoadTextFile(const std::string& path);

// The line breaks in a run of CR and LF bytes: CR LF is one, and so is a CR or an LF alone.
size_t LineBreaks(std::string_view text);

// The line at pos, up to the first CR or LF; next becomes the first position after it that is
// neither CR nor LF, or kNoPosition when the text ends there.
std::string_view GetLine(std::string_view text, size_t pos, size_t& next);

// Where the logical lines of an object cut out stood in its file, so that what is said about
// an object can name its line: the line of its BEGIN, and each logical line that does not
// follow the one before it directly (after a folded line, a soft line break or empty lines).
class LineMap {
public:
    // The object's BEGIN is line firstLine of the file (from 1).
    void Start(size_t firstLine);
    // Logical line index (0 is the BEGIN line) began on file line fileLine.
    void Add(size_t index, size_t fileLine);
    // The file line of logical line index.
    size_t FileLine(size_t index) const;
    // The file line that starts at pos of text, counted on from the last position asked
    // (from the start again when pos lies before it).
    size_t LineAt(std::string_view text, size_t pos);

private:
    size_t first_ = 0;
    size_t counted_ = 0;                            // text counted up to here
    size_t breaksBefore_ = 0;                       // line breaks before counted_
    std::vector<std::pair<size_t, size_t>> jumps_;  // (logical index, file line), rising
};

// The next complete top-level object at or after pos as logical lines ended by CR LF; next
// becomes the position after its END line. Empty (next unchanged) when none is complete.
// lines, when given, learns where its logical lines stood.
std::string SelectvCCString(std::string_view text, size_t pos, size_t& next, ReadMode mode = ReadMode::Classic,
                            LineMap* lines = nullptr);

class FileLines;
class StringLines;

// How cutting an object out ended. Found: its END came. NoBegin: no object is left. The others
// leave an object that did not end: Unclosed, the text ended first; NextBegins, a BEGIN of its
// own type that cannot be nested came first; Joined, its END shares a line with the next BEGIN;
// OuterEnds, the END of an object around it came first. Only the current rules tell the last
// three apart; the classic ones read on as the suite always did.
enum class SelectStatus { Found, NoBegin, Unclosed, NextBegins, Joined, OuterEnds };

// Why an object that did not end is not converted, in words for the user ("cut short at the end
// of the file").
std::string UnendedReason(SelectStatus status);

// One object cut out of a file, with the file's line numbers (from 1) where it begins and where
// it was found unfinished, and where each of its logical lines stood.
struct CutObject {
    SelectStatus status = SelectStatus::NoBegin;
    std::string text;
    size_t firstLine = 0;
    size_t problemLine = 0;
    LineMap lines;
};

// The top-level objects of a file one after another, each as SelectvCCString cuts it out of
// LoadTextFile's text: read in pieces from the file instead of held whole, or from a text held
// whole.
class ObjectReader {
public:
    ObjectReader(const std::string& path, ReadMode mode);
    ObjectReader(std::string_view text, ReadMode mode);
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    bool Opened() const;
    // The next object, complete or not; status NoBegin when none is left. An object that did
    // not end leaves the reader at the line that ended it, so the next object may start there.
    CutObject NextObject();
    // The next complete object, passing over any that did not end; empty when none is left.
    // lines, when given, learns where its logical lines stood in the file.
    std::string Next(LineMap* lines = nullptr);
    // True when nothing follows the last object cut out.
    bool AtEnd() const;
    // True when reading the file failed.
    bool Failed() const;
    uint64_t BytesRead() const;
    uint64_t FileSize() const;

private:
    std::unique_ptr<FileLines> file_;
    std::unique_ptr<StringLines> text_;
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
    bool isAgent = false;
    int encoding = 0;
    std::string firstValueUpper;
};
LineHead ReadLineHead(std::string_view line, ReadMode mode);

// The object whose BEGIN is the first at or after pos into out; next becomes the position
// after its END line when it is found, and the position of the line that ended it when it did
// not end (NextBegins, Joined, OuterEnds).
SelectStatus SelectObject(std::string_view text, size_t pos, size_t& next, std::string& out, ReadMode mode);

}  // namespace download
