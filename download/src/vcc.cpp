#include "vcc.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "codec.hpp"
#include "file_lines.hpp"
#include "platform/text.hpp"
#include "platform/trace.hpp"

namespace download {

namespace {

// Deeper nesting than this is no calendar or address book but a crafted file; refusing it
// keeps the recursive parse within the stack.
constexpr int kMaxNestingDepth = 64;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const std::array<std::string_view, 4>& TypeWords() {
    static const std::array<std::string_view, 4> words{"VCARD", "VCALENDAR", "VEVENT", "VTODO"};
    return words;
}

bool IsTypeWord(std::string_view upperTrimmed) {
    const auto& words = TypeWords();
    return std::find(words.begin(), words.end(), upperTrimmed) != words.end();
}

bool BeginsWithTypeWord(std::string_view upper) {
    for (auto word : TypeWords()) {
        if (upper.substr(0, word.size()) == word) return true;
    }
    return false;
}

const std::unordered_set<std::string_view>& ParameterTypeWords() {
    static const std::unordered_set<std::string_view> words{
        "DOM",  "INTL",      "POSTAL", "PARCEL", "HOME",    "WORK",    "PREF",       "MSG",     "VOICE",    "FAX",
        "CELL", "VIDEO",     "PAGER",  "BBS",    "MODEM",   "CAR",     "ISDN",       "PCS",     "INTERNET", "X400",
        "AOL",  "APPLELINK", "CIS",    "EWORLD", "IBMMAIL", "MCIMAIL", "POWERSHARE", "PRODIGY", "TLX"};
    return words;
}

const std::unordered_set<std::string_view>& EncodingWords() {
    static const std::unordered_set<std::string_view> words{"BASE64", "B", "QUOTED-PRINTABLE"};
    return words;
}

eVType ValueTypeOf(std::string_view name) {
    static const std::unordered_map<std::string_view, eVType> types{
        {"N", eVType::Semicolon},      {"ADR", eVType::Semicolon}, {"ORG", eVType::Semicolon},
        {"CATEGORIES", eVType::Comma}, {"BDAY", eVType::Single},   {"TEL", eVType::Single},
        {"URL", eVType::Single},       {"EMAIL", eVType::Single},  {"TITLE", eVType::Single},
        {"NOTE", eVType::Single},      {"VERSION", eVType::Single}};
    const auto it = types.find(name);
    return it == types.end() ? eVType::Single : it->second;
}

void SplitInto(std::string_view text, char separator, std::vector<std::string>& out) {
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A backslash escapes the character after it; \n and \r stand for line breaks. A backslash
// with nothing after it stays as written.
std::string Unescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        const char next = text[++i];
        if (next == 'n' || next == 'N')
            out.push_back('\n');
        else if (next == 'r' || next == 'R')
            out.push_back('\r');
        else
            out.push_back(next);
    }
    return out;
}

// The first c at or after from that no pair of double quotes encloses; npos when none.
size_t FindOutsideQuotes(std::string_view text, char c, size_t from = 0) {
    // Most lines have no quote before the first c: found at memchr speed.
    const size_t first = text.find(c, from);
    if (first == std::string_view::npos || text.substr(from, first - from).find('"') == std::string_view::npos) {
        return first;
    }
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return std::string_view::npos;
}

std::string_view WithoutQuotes(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Splits at every separator that no backslash escapes and unescapes each piece.
void SplitEscaped(std::string_view text, char separator, std::vector<std::string>& out) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == separator) {
            out.push_back(Unescape(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(Unescape(text.substr(start)));
}

// Properties whose value is a picture, a sound or a key: nothing the organizer holds.
bool IsBinaryName(std::string_view upperName) {
    return upperName == "PHOTO" || upperName == "LOGO" || upperName == "SOUND" || upperName == "KEY";
}

std::string DecodeQuotedPrintable(std::string_view value, bool& ok) {
    TQP codec;
    ok = codec.Decode(value.data(), static_cast<int>(value.size()));
    return ok ? std::string(codec.GetData()) : std::string();
}

bool EqualsUpper(std::string_view text, std::string_view upper) {
    return platform::EqualsNoCaseAnsi(text, upper);
}

// The encoding that vCCParams::Set and GetEncoding give the parameter strings of a line,
// found without building them: words are classified in order and the first unknown one ends
// the examination.
int EncodingOfParameters(std::string_view parameters, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    bool anyEncoding = false;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(current ? FindOutsideQuotes(parameters, ';', start) : parameters.find(';', start),
                                    parameters.size());
        const std::string_view piece = parameters.substr(start, end - start);
        const size_t equals = piece.find('=');
        std::string_view encoding;
        bool isEncoding = false;
        if (equals == std::string_view::npos) {
            const std::string word = platform::ToUpperAnsi(piece);
            if (EncodingWords().count(word)) {
                isEncoding = true;
                encoding = piece;
            } else if (!ParameterTypeWords().count(word) && !current) {
                break;
            }
        } else {
            const std::string_view name = piece.substr(0, equals);
            if (EqualsUpper(name, "ENCODING")) {
                isEncoding = true;
                encoding = current ? WithoutQuotes(piece.substr(equals + 1)) : piece.substr(equals + 1);
            } else if (!EqualsUpper(name, "TYPE") && !EqualsUpper(name, "VALUE") && !current) {
                break;
            }
        }
        if (isEncoding) {
            anyEncoding = true;
            if (!encoding.empty()) {
                const unsigned char first = platform::UpperAnsi(static_cast<unsigned char>(encoding.front()));
                if (first == 'B') return 2;
                if (first == 'Q') return 1;
            }
        }
        if (end == parameters.size()) break;
        start = end + 1;
    }
    if (anyEncoding) platform::Trace("Unknown Encoding!\n");
    return 0;
}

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

LineHead ReadLineHead(std::string_view line, ReadMode mode) {
    LineHead head;
    const size_t colon = mode == ReadMode::Current ? FindOutsideQuotes(line, ':') : line.find(':');
    if (colon == std::string_view::npos) return head;
    head.hasColon = true;
    const std::string_view before = line.substr(0, colon);
    const size_t semicolon = before.find(';');
    std::string_view name = before.substr(0, semicolon);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(dot + 1);
    if (semicolon != std::string_view::npos) head.encoding = EncodingOfParameters(before.substr(semicolon + 1), mode);
    head.isBegin = EqualsUpper(name, "BEGIN");
    head.isEnd = !head.isBegin && EqualsUpper(name, "END");
    if (head.isBegin || head.isEnd) {
        size_t start = colon + 1;
        while (start < line.size() && IsBlank(line[start])) ++start;
        std::string value(line.substr(start));
        if (head.encoding == 1) {
            bool ok = false;
            std::string decoded = DecodeQuotedPrintable(value, ok);
            if (ok) value = std::move(decoded);
        }
        head.firstValueUpper = platform::ToUpperAnsi(Unescape(value));
    }
    return head;
}

bool IsObjectBegin(const LineHead& head) {
    return head.isBegin && BeginsWithTypeWord(head.firstValueUpper);
}

bool IsObjectEnd(const LineHead& head) {
    return head.isEnd && BeginsWithTypeWord(head.firstValueUpper);
}

enum class SelectStatus { Found, NoBegin, Unclosed };

// Appends a folded line without the one blank that folding put in front of it.
void AppendFolded(std::string& logical, std::string_view raw) {
    logical.append(raw.empty() ? raw : raw.substr(1));
}

// True when the line breaks just before pos hold an empty line.
bool EmptyLineBefore(std::string_view text, size_t pos) {
    size_t feeds = 0;
    size_t returns = 0;
    while (pos > 0 && IsLineEnd(text[pos - 1])) {
        (text[--pos] == '\n' ? feeds : returns) += 1;
    }
    return feeds >= 2 || (feeds == 0 && returns >= 2);
}

// Appends a raw continuation line with its leading blanks removed; a line of blanks only is
// appended whole.
void AppendContinuation(std::string& logical, std::string_view raw) {
    size_t start = 0;
    while (start < raw.size() && IsBlank(raw[start])) ++start;
    logical.append(start == raw.size() ? raw : raw.substr(start));
}

// GetLine's walk over a text held whole, from a position on.
class StringLines {
public:
    StringLines(std::string_view text, size_t pos) : text_(text), cursor_(pos) {}
    bool AtEnd() const { return cursor_ == kNoPosition || cursor_ >= text_.size(); }
    std::string_view NextLine() {
        size_t after = kNoPosition;
        const std::string_view line = GetLine(text_, cursor_, after);
        cursor_ = after;
        return line;
    }
    bool EmptyLineBefore() const { return download::EmptyLineBefore(text_, cursor_); }
    size_t Cursor() const { return cursor_; }

private:
    std::string_view text_;
    size_t cursor_;
};

// Cuts the next object out of lines (a StringLines or a FileLines) into out.
template <typename Lines>
SelectStatus SelectObject(Lines& lines, std::string& out, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    out.clear();
    // Search for the BEGIN line of a known object type.
    for (;;) {
        if (lines.AtEnd()) return SelectStatus::NoBegin;
        const std::string_view line = lines.NextLine();
        if (line.find(':') == std::string_view::npos) continue;
        if (IsObjectBegin(ReadLineHead(line, mode))) {
            out.append(line);
            break;
        }
    }
    // Collect logical lines until the nesting depth returns to zero. The logical line being
    // built is always the tail of out.
    int depth = 1;
    while (depth > 0) {
        if (lines.AtEnd()) return SelectStatus::Unclosed;
        const std::string_view line = lines.NextLine();
        if (line.empty() || IsBlank(line.front())) {
            if (current)
                AppendFolded(out, line);
            else
                AppendContinuation(out, line);
            continue;
        }
        out.append("\r\n").append(line);
        if (line.find(':') == std::string_view::npos) continue;
        const LineHead head = ReadLineHead(line, mode);
        if (head.encoding == 1) {
            // A soft line break followed by an empty line ends the value there.
            while (out.back() == '=' && !lines.AtEnd() && !(current && lines.EmptyLineBefore())) {
                out.pop_back();
                AppendContinuation(out, lines.NextLine());
            }
        }
        if (IsObjectBegin(head))
            ++depth;
        else if (IsObjectEnd(head))
            --depth;
    }
    out.append("\r\n");
    return SelectStatus::Found;
}

SelectStatus SelectObject(std::string_view text, size_t pos, size_t& next, std::string& out, ReadMode mode) {
    StringLines lines(text, pos);
    const SelectStatus status = SelectObject(lines, out, mode);
    if (status == SelectStatus::Found) next = lines.Cursor();
    return status;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start])) ++start;
    while (end > start && IsBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::optional<std::string> LoadTextFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    std::string text;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        const void* nul = std::memchr(buffer, '\0', got);
        if (nul != nullptr) {
            text.append(buffer, static_cast<const char*>(nul) - buffer);
            break;
        }
        text.append(buffer, got);
    }
    if (std::ferror(file)) return std::nullopt;
    text.append("\r\n");
    return text;
}

std::string_view GetLine(std::string_view text, size_t pos, size_t& next) {
    next = kNoPosition;
    if (pos >= text.size()) return {};
    size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    size_t after = end;
    while (after < text.size() && IsLineEnd(text[after])) ++after;
    if (after < text.size()) next = after;
    return text.substr(pos, end - pos);
}

std::string SelectvCCString(std::string_view text, size_t pos, size_t& next, ReadMode mode) {
    std::string out;
    size_t after = next;
    if (SelectObject(text, pos, after, out, mode) != SelectStatus::Found) {
        out.clear();
        return out;
    }
    next = after;
    return out;
}

ObjectReader::ObjectReader(const std::string& path, ReadMode mode)
    : lines_(std::make_unique<FileLines>(path)), mode_(mode) {}

ObjectReader::~ObjectReader() = default;

bool ObjectReader::Opened() const {
    return lines_->Opened();
}

std::string ObjectReader::Next() {
    std::string out;
    // The object's text is at most about the rest of the file (line breaks become CR LF);
    // room reserved at once is never copied, and unused room is never touched.
    const uint64_t rest = lines_->FileSize() > lines_->BytesRead() ? lines_->FileSize() - lines_->BytesRead() : 0;
    out.reserve(static_cast<size_t>(rest + rest / 8 + (1 << 16)));
    if (SelectObject(*lines_, out, mode_) != SelectStatus::Found) return {};
    return out;
}

bool ObjectReader::AtEnd() const {
    return lines_->AtEnd();
}

bool ObjectReader::Failed() const {
    return lines_->Failed();
}

uint64_t ObjectReader::BytesRead() const {
    return lines_->BytesRead();
}

uint64_t ObjectReader::FileSize() const {
    return lines_->FileSize();
}

bool vCCParams::Set(const std::vector<std::string>& strings, ReadMode mode) {
    types_.clear();
    encodings_.clear();
    valueTypes_.clear();
    others_.clear();
    if (mode == ReadMode::Current) {
        SetCurrent(strings);
        return true;
    }
    for (const std::string& s : strings) {
        std::string upper = platform::ToUpperAnsi(s);
        const size_t equals = upper.find('=');
        if (equals == std::string::npos) {
            if (ParameterTypeWords().count(upper))
                types_.push_back(std::move(upper));
            else if (EncodingWords().count(upper))
                encodings_.push_back(std::move(upper));
            else
                return false;
            continue;
        }
        const std::string_view name = std::string_view(upper).substr(0, equals);
        const std::string_view value = std::string_view(upper).substr(equals + 1);
        if (name == "TYPE")
            SplitInto(value, ',', types_);
        else if (name == "ENCODING")
            encodings_.emplace_back(value);
        else if (name == "VALUE")
            valueTypes_.emplace_back(value);
        else
            return false;
    }
    return true;
}

// Every parameter counts, in any order; quoted values lose their quotes, and unknown words are
// passed over instead of ending the examination.
void vCCParams::SetCurrent(const std::vector<std::string>& strings) {
    for (const std::string& s : strings) {
        const size_t equals = s.find('=');
        if (equals == std::string::npos) {
            std::string upper = platform::ToUpperAnsi(TrimBlanks(s));
            if (ParameterTypeWords().count(upper))
                types_.push_back(std::move(upper));
            else if (EncodingWords().count(upper))
                encodings_.push_back(std::move(upper));
            continue;
        }
        const std::string name = platform::ToUpperAnsi(TrimBlanks(std::string_view(s).substr(0, equals)));
        const std::string_view value = WithoutQuotes(TrimBlanks(std::string_view(s).substr(equals + 1)));
        if (name == "TYPE") {
            // TYPE=a,b and TYPE="a,b" alike.
            std::vector<std::string> pieces;
            SplitInto(value, ',', pieces);
            for (const std::string& piece : pieces) {
                types_.push_back(platform::ToUpperAnsi(WithoutQuotes(TrimBlanks(piece))));
            }
        } else if (name == "ENCODING") {
            encodings_.push_back(platform::ToUpperAnsi(value));
        } else if (name == "VALUE") {
            valueTypes_.push_back(platform::ToUpperAnsi(value));
        } else {
            // PREF=1 of vCard 4.0 is the PREF type of earlier versions.
            if (name == "PREF") types_.emplace_back("PREF");
            others_.emplace_back(name, value);
        }
    }
}

const std::string* vCCParams::Other(std::string_view upperName) const {
    for (const auto& [name, value] : others_) {
        if (name == upperName) return &value;
    }
    return nullptr;
}

int vCCParams::GetEncoding() const {
    for (const std::string& e : encodings_) {
        if (e.empty()) continue;
        const unsigned char first = platform::UpperAnsi(static_cast<unsigned char>(e.front()));
        if (first == 'B') return 2;
        if (first == 'Q') return 1;
    }
    if (!encodings_.empty()) platform::Trace("Unknown Encoding!\n");
    return 0;
}

bool vCCParams::HasType(std::string_view word) const {
    return std::find(types_.begin(), types_.end(), word) != types_.end();
}

bool vCCProperty::Parse(std::string_view text, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    ok = false;
    binary = false;
    line.assign(text);
    name.clear();
    group.clear();
    value.clear();
    parameterStrings.clear();
    values.clear();
    parameters = vCCParams();
    encoding = 0;

    const size_t colon = current ? FindOutsideQuotes(text, ':') : text.find(':');
    if (colon == std::string_view::npos) return false;
    size_t start = colon + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;

    const std::string_view before = text.substr(0, colon);
    const size_t semicolon = before.find(';');
    std::string_view nameWithGroup = before.substr(0, semicolon);
    if (semicolon != std::string_view::npos) {
        const std::string_view list = before.substr(semicolon + 1);
        if (current) {
            for (size_t from = 0;;) {
                const size_t end = std::min(FindOutsideQuotes(list, ';', from), list.size());
                parameterStrings.emplace_back(list.substr(from, end - from));
                if (end == list.size()) break;
                from = end + 1;
            }
        } else {
            SplitInto(list, ';', parameterStrings);
        }
        parameters.Set(parameterStrings, mode);
        encoding = parameters.GetEncoding();
    }
    const size_t dot = nameWithGroup.rfind('.');
    if (dot != std::string_view::npos) {
        group.assign(nameWithGroup.substr(0, dot));
        nameWithGroup = nameWithGroup.substr(dot + 1);
    }
    name = platform::ToUpperAnsi(nameWithGroup);
    if (current && (encoding == 2 || IsBinaryName(name))) {
        // Pictures and keys can be large; nothing of them reaches the organizer.
        binary = true;
        ok = true;
        return true;
    }
    value.assign(text.substr(start));

    if (encoding == 1) {
        bool decoded = false;
        std::string plain = DecodeQuotedPrintable(value, decoded);
        if (!decoded) throw MalformedText("malformed quoted-printable escape");
        value = std::move(plain);
    } else if (encoding == 2) {
        TBASE64 codec;
        codec.Decode(value.data(), static_cast<int>(value.size()));
        value.assign(codec.GetData());
    }

    switch (ValueTypeOf(name)) {
        case eVType::Semicolon:
            if (current)
                SplitEscaped(value, ';', values);
            else
                SplitInto(value, ';', values);
            break;
        case eVType::Comma:
            if (current)
                SplitEscaped(value, ',', values);
            else
                SplitInto(value, ',', values);
            break;
        case eVType::Single:
            values.push_back(Unescape(value));
            break;
    }
    ok = true;
    return true;
}

vCC::vCC(const vCC& other)
    : parsed_(other.parsed_),
      text_(other.text_),
      type_(other.type_),
      properties_(other.properties_),
      depth_(other.depth_),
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

void vCC::Adopt(std::unique_ptr<vCC> child, const ChildSink* sink) {
    if (!child->Parse()) return;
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
    if (depth_ > kMaxNestingDepth) throw MalformedText("objects nested too deeply");

    const std::string_view text = text_;
    size_t next = kNoPosition;
    const std::string_view first = GetLine(text, 0, next);
    vCCProperty head;
    head.Parse(first, mode_);
    const std::string firstType = platform::ToUpperAnsi(TrimBlanks(head.value));
    // Current mode keeps nested objects of any type (VALARM, VTIMEZONE, ...) as children.
    const bool anyType = mode_ == ReadMode::Current && depth_ > 0 && !firstType.empty();
    if (head.name != "BEGIN" || !(IsTypeWord(firstType) || anyType)) return false;
    type_ = firstType;

    // Where a search for a nested object has already found none up to the end of the text;
    // later searches from beyond it would only repeat the same scan.
    size_t noObjectFrom = kNoPosition;
    // Streaming is for objects made mostly of children; their own lines are few.
    if (sink == nullptr) properties_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    // Current rules: where each nested object of a type other than the four ends; worked out
    // when the first such object turns up.
    std::optional<std::unordered_map<size_t, Enclosed>> enclosed;
    size_t pos = next;
    bool ended = false;
    while (pos != kNoPosition) {
        size_t after = kNoPosition;
        const std::string_view line = GetLine(text, pos, after);
        vCCProperty property;
        property.Parse(line, mode_);
        if (property.name == "BEGIN" && mode_ == ReadMode::Current) {
            const std::string childType = platform::ToUpperAnsi(TrimBlanks(property.value));
            if (!IsTypeWord(childType)) {
                if (!enclosed) enclosed = MatchNestedObjects(text);
                const auto match = enclosed->find(pos);
                if (match != enclosed->end()) {
                    auto child = std::make_unique<vCC>(depth_ + 1, mode_);
                    child->SetText(std::string(text.substr(pos, match->second.endOfEnd - pos)) + "\r\n");
                    Adopt(std::move(child), sink);
                    pos = match->second.next;
                    continue;
                }
            }
        }
        if (property.name == "BEGIN") {
            std::string childText;
            size_t consumed = after;
            SelectStatus status = SelectStatus::NoBegin;
            if (noObjectFrom == kNoPosition || pos < noObjectFrom) {
                status = SelectObject(text, pos, consumed, childText, mode_);
                if (status == SelectStatus::NoBegin) noObjectFrom = pos;
            }
            if (status == SelectStatus::Found) {
                if (parseObjects) {
                    auto child = std::make_unique<vCC>(depth_ + 1, mode_);
                    child->SetText(std::move(childText));
                    Adopt(std::move(child), sink);
                }
                pos = consumed;
            } else {
                pos = after;
            }
            continue;
        }
        if (property.name == "END" && platform::ToUpperAnsi(TrimBlanks(property.value)) == type_) {
            ended = true;
            break;
        }
        properties_.push_back(std::move(property));
        pos = after;
    }
    if (!ended) throw MalformedText("object " + type_ + " has no matching END");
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
                std::string type(TrimBlanks(head.firstValueUpper));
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
