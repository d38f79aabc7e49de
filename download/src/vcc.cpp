// Parses an object's lines into properties and nested objects, and looks them up.
#include "vcc.hpp"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <unordered_map>

#include "platform/text.hpp"

namespace download {

namespace {

// Deeper nesting than this is no calendar or address book but a crafted file; refusing it
// keeps the recursive parse within the stack.
constexpr int kMaxNestingDepth = 64;

// Line feeds in text, a line at a time at memchr speed.
size_t CountLineFeeds(std::string_view text) {
    size_t count = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++count;
    return count;
}

// The type the BEGIN line at the start of text names ("VEVENT").
std::string BeginType(std::string_view text) {
    size_t next = kNoPosition;
    const std::string_view line = GetLine(text, 0, next);
    const size_t colon = line.find(':');
    return platform::ToUpperAnsi(
        std::string(platform::TrimBlanks(colon == std::string_view::npos ? line : line.substr(colon + 1))));
}

}  // namespace

vCC::vCC(const vCC& other)
    : parsed_(other.parsed_),
      text_(other.text_),
      type_(other.type_),
      properties_(other.properties_),
      depth_(other.depth_),
      lineIndex_(other.lineIndex_),
      mode_(other.mode_) {
    children_.reserve(other.children_.size());
    for (const auto& child : other.children_) children_.push_back(std::make_unique<vCC>(*child));
}

vCC& vCC::operator=(const vCC& other) {
    if (this != &other) {
        vCC copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void vCC::SetText(std::string text) {
    text_ = std::move(text);
    parsed_ = false;
}

bool vCC::Parse() {
    return ParseWith(nullptr, true);
}

bool vCC::ParseStreaming(const ChildSink& sink, bool parseObjects) {
    return ParseWith(&sink, parseObjects);
}

void vCC::Damaged(size_t lineIndex, std::string_view childText, SelectStatus status, const std::string& reason) const {
    if (!damageSink_) throw MalformedText(reason);
    damageSink_(lineIndex, BeginType(childText), status, reason);
}

void vCC::Adopt(std::unique_ptr<vCC> child, const ChildSink* sink) {
    try {
        if (!child->Parse()) return;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& damage) {
        Damaged(child->lineIndex_, child->text_, SelectStatus::Found, DamageReason(damage));
        return;
    }
    if (sink != nullptr)
        (*sink)(*child);
    else
        children_.push_back(std::move(child));
}

bool vCC::ParseWith(const ChildSink* sink, bool parseObjects) {
    properties_.clear();
    children_.clear();
    descendants_.clear();
    type_.clear();
    if (depth_ > kMaxNestingDepth) throw MalformedText("nested too deeply");

    const std::string_view text = text_;
    size_t next = kNoPosition;
    const std::string_view first = GetLine(text, 0, next);
    vCCProperty head;
    head.Parse(first, mode_);
    const std::string firstType = platform::ToUpperAnsi(platform::TrimBlanks(head.value));
    // Current mode keeps nested objects of any type (VALARM, VTIMEZONE, ...) as children.
    const bool anyType = mode_ == ReadMode::Current && depth_ > 0 && !firstType.empty();
    if (head.name != "BEGIN" || !(IsTypeWord(firstType) || anyType)) return false;
    type_ = firstType;

    // Where a search for a nested object has already found none up to the end of the text;
    // later searches from beyond it would only repeat the same scan.
    size_t noObjectFrom = kNoPosition;
    // Streaming is for objects made mostly of children; their own lines are few.
    if (sink == nullptr) properties_.reserve(CountLineFeeds(text));
    // Current rules: where each nested object of a type other than the four ends; worked out
    // when the first such object turns up.
    std::optional<std::unordered_map<size_t, Enclosed>> enclosed;
    // The logical line index of a child that begins at a position, counted on as pos moves.
    size_t counted = 0;
    size_t linesBefore = lineIndex_;
    auto indexAt = [&](size_t at) {
        linesBefore += static_cast<size_t>(std::count(text.begin() + counted, text.begin() + at, '\n'));
        counted = at;
        return linesBefore;
    };
    auto childAt = [&](size_t at) {
        auto child = std::make_unique<vCC>(depth_ + 1, mode_);
        child->lineIndex_ = indexAt(at);
        return child;
    };
    size_t pos = next;
    bool ended = false;
    // Children passed over unparsed leave their room here for the next one; a child handed on
    // takes it along, and the next one gets the size of the last at once (siblings are alike).
    std::string childText;
    size_t lastChildSize = 0;
    while (pos != kNoPosition) {
        size_t after = kNoPosition;
        const std::string_view line = GetLine(text, pos, after);
        vCCProperty property;
        property.Parse(line, mode_);
        if (property.name == "BEGIN" && mode_ == ReadMode::Current) {
            const std::string childType = platform::ToUpperAnsi(platform::TrimBlanks(property.value));
            if (!IsTypeWord(childType)) {
                if (!enclosed) enclosed = MatchNestedObjects(text);
                const auto match = enclosed->find(pos);
                if (match != enclosed->end()) {
                    auto child = childAt(pos);
                    child->SetText(std::string(text.substr(pos, match->second.endOfEnd - pos)) + "\r\n");
                    Adopt(std::move(child), sink);
                    pos = match->second.next;
                    continue;
                }
            }
        }
        if (property.name == "BEGIN") {
            size_t consumed = after;
            SelectStatus status = SelectStatus::NoBegin;
            if (noObjectFrom == kNoPosition || pos < noObjectFrom) {
                childText.reserve(lastChildSize);
                status = SelectObject(text, pos, consumed, childText, mode_);
                if (status == SelectStatus::NoBegin) noObjectFrom = pos;
            }
            if (status == SelectStatus::Found) {
                lastChildSize = childText.size();
                if (parseObjects) {
                    auto child = childAt(pos);
                    child->SetText(std::move(childText));
                    childText.clear();  // a moved-from string holds no known text
                    Adopt(std::move(child), sink);
                }
                pos = consumed;
            } else if (status == SelectStatus::Unclosed && damageSink_) {
                // The child runs to the end of this object's text, which holds nothing more.
                Damaged(indexAt(pos), text.substr(pos), status, UnendedReason(status));
                break;
            } else if (status != SelectStatus::NoBegin && status != SelectStatus::Unclosed) {
                Damaged(indexAt(pos), text.substr(pos), status, UnendedReason(status));
                pos = consumed;
            } else {
                pos = after;
            }
            continue;
        }
        if (property.name == "END" && platform::ToUpperAnsi(platform::TrimBlanks(property.value)) == type_) {
            ended = true;
            break;
        }
        properties_.push_back(std::move(property));
        pos = after;
    }
    if (!ended && !damageSink_) throw MalformedText("without a matching END");
    parsed_ = true;
    return true;
}

std::unordered_map<size_t, vCC::Enclosed> vCC::MatchNestedObjects(std::string_view text) {
    // Each END closes the latest open BEGIN of its own type; one pass over the lines.
    std::unordered_map<size_t, Enclosed> matches;
    std::unordered_map<std::string, std::vector<size_t>> open;
    size_t pos = 0;
    while (pos != kNoPosition) {
        size_t after = kNoPosition;
        const std::string_view line = GetLine(text, pos, after);
        if (line.find(':') != std::string_view::npos) {
            const LineHead head = ReadLineHead(line, ReadMode::Current);
            if (head.isBegin || head.isEnd) {
                std::string type(platform::TrimBlanks(head.firstValueUpper));
                if (head.isBegin) {
                    open[std::move(type)].push_back(pos);
                } else if (auto it = open.find(type); it != open.end() && !it->second.empty()) {
                    matches[it->second.back()] = Enclosed{pos + line.size(), after};
                    it->second.pop_back();
                }
            }
        }
        pos = after;
    }
    return matches;
}

const std::vector<vCCProperty>& vCC::GetProperties(std::string_view name) {
    lookup_.clear();
    std::copy_if(properties_.begin(), properties_.end(), std::back_inserter(lookup_), equal_name_key{name});
    return lookup_;
}

const vCCProperty* vCC::FindProperty(std::string_view name) const {
    const auto it = std::find_if(properties_.begin(), properties_.end(), equal_name_key{name});
    return it == properties_.end() ? nullptr : &*it;
}

bool vCC::HasValue(std::string_view name, size_t i, size_t j) const {
    size_t seen = 0;
    for (const vCCProperty& p : properties_) {
        if (p.name != name) continue;
        if (seen == i) return p.values.size() > j;
        ++seen;
    }
    return false;
}

const std::vector<vCC*>& vCC::GetDescendants(int level) {
    descendants_.clear();
    CollectDescendants(level, descendants_);
    return descendants_;
}

void vCC::CollectDescendants(int level, std::vector<vCC*>& out) {
    if (depth_ > level) return;
    for (const auto& child : children_) {
        out.push_back(child.get());
        child->CollectDescendants(level, out);
    }
}

}  // namespace download
