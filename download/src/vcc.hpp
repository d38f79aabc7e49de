#pragma once
// The object model of vCard and vCalendar text: an object with its properties and its nested
// objects, parsed from the text the line reader cuts out.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vcc_lines.hpp"
#include "vcc_property.hpp"

namespace download {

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
    // Current rules: told where a child object did not end (its status) or could not be read
    // (status Found, with MalformedText's reason), by the child's logical line (as LineIndex)
    // and its type. The child is passed over, the rest read on, and this object may lack its
    // own END. Without one, such a child raises MalformedText.
    using DamageSink =
        std::function<void(size_t lineIndex, const std::string& type, SelectStatus status, const std::string& reason)>;
    void SetDamageSink(DamageSink sink) { damageSink_ = std::move(sink); }
    const std::string& GetType() const { return type_; }
    bool IsParsed() const { return parsed_; }
    int Depth() const { return depth_; }
    // The logical line of this object's BEGIN among those of the outermost object's text
    // (0 for the outermost); a LineMap turns it into a file line.
    size_t LineIndex() const { return lineIndex_; }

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
    void Damaged(size_t lineIndex, std::string_view childText, SelectStatus status, const std::string& reason) const;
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
    size_t lineIndex_ = 0;
    ReadMode mode_ = ReadMode::Classic;
    std::vector<vCC*> descendants_;
    std::vector<vCCProperty> lookup_;
    DamageSink damageSink_;
};

}  // namespace download
