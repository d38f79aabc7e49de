#pragma once
// Reader and object model of vCard and vCalendar text: cutting objects out of a file,
// parsing content lines with their parameters, nested objects.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace download {

// Input the reader cannot make sense of (a malformed quoted-printable escape, an object
// whose END does not close it). It ends the conversion of the whole file.
class MalformedText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kNoPosition = std::string::npos;

// How text is read. Classic reads as the suite always did. Current also takes what address
// books and calendars write today: parameters in any order and quoted, folded lines that lose
// exactly one blank, escaped separators in structured values, every nested object (VALARM,
// VTIMEZONE, ...) as a child of its own, and binary values skipped unread.
enum class ReadMode { Classic, Current };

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

// Trims spaces and tabs at both ends.
std::string_view TrimBlanks(std::string_view text);

enum class eVType { Single, Semicolon, Comma };

class vCCParams {
public:
    vCCParams() = default;
    vCCParams(const vCCParams&) = default;
    vCCParams(vCCParams&&) noexcept = default;
    vCCParams& operator=(const vCCParams&) = default;
    vCCParams& operator=(vCCParams&&) noexcept = default;
    virtual ~vCCParams() = default;
    bool Set(const std::vector<std::string>& strings, ReadMode mode = ReadMode::Classic);
    // 0 none, 1 quoted-printable, 2 Base64.
    int GetEncoding() const;
    bool HasType(std::string_view word) const;

    const std::vector<std::string>& Types() const { return types_; }
    const std::vector<std::string>& Encodings() const { return encodings_; }
    const std::vector<std::string>& ValueTypes() const { return valueTypes_; }
    // Current mode: the value of another parameter (name upper case, e.g. CHARSET, TZID), as
    // written without its quotes; null when the property has none.
    const std::string* Other(std::string_view upperName) const;

private:
    void SetCurrent(const std::vector<std::string>& strings);

    std::vector<std::pair<std::string, std::string>> others_;
    std::vector<std::string> types_;
    std::vector<std::string> encodings_;
    std::vector<std::string> valueTypes_;
};

class vCCProperty {
public:
    vCCProperty() = default;
    vCCProperty(const vCCProperty&) = default;
    vCCProperty(vCCProperty&&) noexcept = default;
    vCCProperty& operator=(const vCCProperty&) = default;
    vCCProperty& operator=(vCCProperty&&) noexcept = default;
    virtual ~vCCProperty() = default;
    bool Parse(std::string_view line, ReadMode mode = ReadMode::Classic);

    bool ok = false;
    // Current mode: a binary value (PHOTO, LOGO, SOUND, KEY or Base64), left unread and empty.
    bool binary = false;
    std::string line;
    std::string name;
    std::string group;
    std::string value;
    std::vector<std::string> parameterStrings;
    std::vector<std::string> values;
    vCCParams parameters;
    int encoding = 0;
};

// Predicates for picking properties.
struct equal_name_key {
    std::string_view name;
    bool operator()(const vCCProperty& p) const { return p.name == name; }
};

struct include_type_key {
    std::string_view word;
    bool operator()(const vCCProperty& p) const { return p.parameters.HasType(word); }
};

class vCC {
public:
    vCC() = default;
    explicit vCC(int depth, ReadMode mode = ReadMode::Classic) : depth_(depth), mode_(mode) {}
    vCC(const vCC& other);
    vCC& operator=(const vCC& other);
    vCC(vCC&&) noexcept = default;
    vCC& operator=(vCC&&) noexcept = default;
    virtual ~vCC() = default;

    void SetText(std::string text);
    bool Parse();
    // Each child object that parses, handed on in file order.
    using ChildSink = std::function<void(vCC& child)>;
    // Parses like Parse but keeps no child: each goes to sink and is dropped, so an object
    // with very many children never holds them all. With parseObjects false, children of the
    // four object types are cut out and passed over unparsed (not handed on).
    bool ParseStreaming(const ChildSink& sink, bool parseObjects = true);
    const std::string& GetType() const { return type_; }
    bool IsParsed() const { return parsed_; }
    int Depth() const { return depth_; }

    // All properties named name (upper case), in file order. Replaces the previous result.
    const std::vector<vCCProperty>& GetProperties(std::string_view name);
    // The first property named name, or null; no copy.
    const vCCProperty* FindProperty(std::string_view name) const;
    bool HasValue(std::string_view name, size_t i, size_t j) const;
    // Children and their children, in document order, while this object's depth <= level.
    const std::vector<vCC*>& GetDescendants(int level);

    const std::vector<vCCProperty>& Properties() const { return properties_; }
    const std::vector<std::unique_ptr<vCC>>& Children() const { return children_; }
    const std::string& Text() const { return text_; }

private:
    bool ParseWith(const ChildSink* sink, bool parseObjects);
    void Adopt(std::unique_ptr<vCC> child, const ChildSink* sink);
    void CollectDescendants(int level, std::vector<vCC*>& out);
    // Current mode: for the start of each BEGIN line whose END follows, the end of that END
    // line and the position after it.
    struct Enclosed {
        size_t endOfEnd = 0;
        size_t next = kNoPosition;
    };
    static std::unordered_map<size_t, Enclosed> MatchNestedObjects(std::string_view text);

    bool parsed_ = false;
    std::string text_;
    std::string type_;
    std::vector<vCCProperty> properties_;
    std::vector<std::unique_ptr<vCC>> children_;
    int depth_ = 0;
    ReadMode mode_ = ReadMode::Classic;
    std::vector<vCC*> descendants_;
    std::vector<vCCProperty> lookup_;
};

}  // namespace download
