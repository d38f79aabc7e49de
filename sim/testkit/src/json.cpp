// Parsing the organizer's JSON record.
#include "simkit/json.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace simkit {

// A recursive-descent reader whose only state is pos_; each parsing method starts at pos_ and
// leaves it just after what it read. As Json's friend it fills the private fields directly.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    // Only whitespace may follow the single top-level value.
    Json Document() {
        Json value = Value();
        Space();
        if (pos_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    // Every error ends parsing with a std::runtime_error naming the reason and the offset reached.
    [[noreturn]] void Fail(const std::string& why) {
        throw std::runtime_error("JSON: " + why + " at offset " + std::to_string(pos_));
    }
    void Space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    // Skips whitespace first, which is how every token may be surrounded by it; running out of
    // text throws.
    char Peek() {
        Space();
        if (pos_ >= text_.size()) Fail("unexpected end");
        return text_[pos_];
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    // Compares at pos_ without skipping whitespace (Value's Peek has done that) and without
    // looking at the character after the word.
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Dispatches on the first non-space character: object, array, string, the three literals,
    // otherwise a number; null returns the default Null value.
    Json Value() {
        Json value;
        char c = Peek();
        if (c == '{') {
            value.type_ = Json::Type::Object;
            ++pos_;
            if (Peek() == '}') {
                ++pos_;
                return value;
            }
            for (;;) {
                // A key must be a string, so a trailing comma before '}' fails here.
                if (Peek() != '"') Fail("expected a key");
                std::string key = String();
                Expect(':');
                // A repeated key keeps its last value.
                value.members_[key] = Value();
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                Expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.type_ = Json::Type::Array;
            ++pos_;
            if (Peek() == ']') {
                ++pos_;
                return value;
            }
            for (;;) {
                // A trailing comma before ']' fails, because the next Value finds ']' and strtod
                // reads nothing from it.
                value.items_.push_back(Value());
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                Expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.type_ = Json::Type::String;
            value.string_ = String();
            return value;
        }
        if (Literal("true")) {
            value.type_ = Json::Type::Bool;
            value.bool_ = true;
            return value;
        }
        if (Literal("false")) {
            value.type_ = Json::Type::Bool;
            return value;
        }
        if (Literal("null")) return value;
        // strtod needs a terminated string and text_ need not be one, so the number is parsed from
        // a copy of at most 64 characters; whatever prefix strtod accepts becomes the number and
        // pos_ advances by its length.
        const char* start = text_.data() + pos_;
        char* end = nullptr;
        std::string copy(start, std::min<size_t>(text_.size() - pos_, 64));
        double number = std::strtod(copy.c_str(), &end);
        if (end == copy.c_str()) Fail("unexpected character");
        pos_ += static_cast<size_t>(end - copy.c_str());
        value.type_ = Json::Type::Number;
        value.number_ = number;
        return value;
    }

    // Four hex digits in either case, e.g. "00e9" gives 0xE9.
    unsigned Hex4() {
        if (pos_ + 4 > text_.size()) Fail("short escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                Fail("bad escape");
        }
        return value;
    }

    // Strings are kept one byte per character, so only code points up to 0xFF fit.
    void Append(std::string& out, unsigned codePoint) {
        if (codePoint > 0xFF) Fail("character beyond U+00FF in the record");
        out.push_back(static_cast<char>(codePoint));
    }

    // Bytes below 0x80 are copied, escapes translated, and a two-byte UTF-8 sequence folded into
    // one byte: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. Lead bytes from C4 on give code points
    // above 0xFF and fail in Append; longer sequences fail directly.
    std::string String() {
        Expect('"');
        std::string out;
        while (pos_ < text_.size()) {
            auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return out;
            if (c == '\\') {
                if (pos_ >= text_.size()) break;
                char e = text_[pos_++];
                switch (e) {
                    case '"':
                        out.push_back('"');
                        break;
                    case '\\':
                        out.push_back('\\');
                        break;
                    case '/':
                        out.push_back('/');
                        break;
                    case 'b':
                        out.push_back('\b');
                        break;
                    case 'f':
                        out.push_back('\f');
                        break;
                    case 'n':
                        out.push_back('\n');
                        break;
                    case 'r':
                        out.push_back('\r');
                        break;
                    case 't':
                        out.push_back('\t');
                        break;
                    case 'u':
                        Append(out, Hex4());
                        break;
                    default:
                        Fail("bad escape");
                }
            } else if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if ((c & 0xE0) == 0xC0 && pos_ < text_.size()) {
                unsigned next = static_cast<unsigned char>(text_[pos_++]);
                Append(out, ((c & 0x1Fu) << 6) | (next & 0x3Fu));
            } else {
                Fail("character beyond U+00FF in the record");
            }
        }
        // Reached when the text ends before the closing quote, or right after a backslash.
        Fail("unterminated string");
    }

    std::string_view text_;
    size_t pos_ = 0;
};

Json Json::Parse(std::string_view text) {
    return JsonParser(text).Document();
}

namespace {
[[noreturn]] void TypeError(const char* wanted) {
    throw std::runtime_error(std::string("JSON: not ") + wanted);
}
}  // namespace

bool Json::AsBool() const {
    if (type_ != Type::Bool) TypeError("a boolean");
    return bool_;
}
double Json::AsNumber() const {
    if (type_ != Type::Number) TypeError("a number");
    return number_;
}
const std::string& Json::AsString() const {
    if (type_ != Type::String) TypeError("a string");
    return string_;
}
const std::vector<Json>& Json::Items() const {
    if (type_ != Type::Array) TypeError("an array");
    return items_;
}
const std::map<std::string, Json>& Json::Members() const {
    if (type_ != Type::Object) TypeError("an object");
    return members_;
}
// Arrays count their items; anything else goes through Members, so a value that is neither an
// array nor an object throws.
size_t Json::size() const {
    return type_ == Type::Array ? items_.size() : Members().size();
}
// Unlike operator[], asking a non-object gives false instead of throwing.
bool Json::Has(const std::string& key) const {
    return type_ == Type::Object && members_.count(key) != 0;
}
const Json& Json::operator[](const std::string& key) const {
    auto it = Members().find(key);
    if (it == members_.end()) throw std::runtime_error("JSON: no member " + key);
    return it->second;
}
// Items() throws first when the value is not an array.
const Json& Json::operator[](size_t index) const {
    if (index >= Items().size()) throw std::runtime_error("JSON: index " + std::to_string(index) + " out of range");
    return items_[index];
}

// Reads the whole file in binary so the bytes reach the parser unchanged; open and parse failures
// both throw std::runtime_error.
Json ReadJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return Json::Parse(text.str());
}

}  // namespace simkit
