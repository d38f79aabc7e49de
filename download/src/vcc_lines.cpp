// Reads vCard and vCalendar text line by line and cuts whole objects out of it.
#include "vcc_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "file_lines.hpp"
#include "platform/text.hpp"
#include "vcc_params.hpp"

namespace download {

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

const std::array<std::string_view, 4>& TypeWords() {
    static const std::array<std::string_view, 4> words{"VCARD", "VCALENDAR", "VEVENT", "VTODO"};
    return words;
}

bool BeginsWithTypeWord(std::string_view upper) {
    for (auto word : TypeWords()) {
        if (upper.substr(0, word.size()) == word) return true;
    }
    return false;
}

bool IsObjectBegin(const LineHead& head) {
    return head.isBegin && BeginsWithTypeWord(head.firstValueUpper);
}

bool IsObjectEnd(const LineHead& head) {
    return head.isEnd && BeginsWithTypeWord(head.firstValueUpper);
}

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
    while (start < raw.size() && platform::IsBlank(raw[start])) ++start;
    logical.append(start == raw.size() ? raw : raw.substr(start));
}

// The type word a BEGIN or END value starts with; empty when none.
std::string_view LeadingTypeWord(std::string_view upper) {
    for (auto word : TypeWords()) {
        if (upper.substr(0, word.size()) == word) return word;
    }
    return {};
}

// The current rules' look at a BEGIN or END value: the object type it names exactly, or, for
// an END that runs into the next object's BEGIN on the same line, the type that BEGIN names.
struct Boundary {
    std::string_view type;
    std::string_view joinedType;
    bool joined = false;
};

Boundary ReadBoundary(std::string_view valueUpper) {
    Boundary boundary;
    const std::string_view value = platform::TrimBlanks(valueUpper);
    const std::string_view type = LeadingTypeWord(value);
    if (type.empty()) return boundary;
    const std::string_view rest = platform::TrimBlanks(value.substr(type.size()));
    if (rest.empty()) {
        boundary.type = type;
    } else if (rest.substr(0, 5) == "BEGIN") {
        boundary.type = type;
        boundary.joined = true;
        const size_t colon = rest.find(':');
        if (colon != std::string_view::npos)
            boundary.joinedType = LeadingTypeWord(platform::TrimBlanks(rest.substr(colon + 1)));
    }
    return boundary;
}

// Where the BEGIN that follows an END on the same line starts in that line.
size_t JoinedBeginOffset(std::string_view line) {
    const std::string upper = platform::ToUpperAnsi(std::string(line));
    const size_t colon = upper.find(':');
    const size_t begin = upper.find("BEGIN", colon == std::string::npos ? 0 : colon + 1);
    return begin == std::string::npos ? 0 : begin;
}

// The types of the open objects, outermost first, with a count of each type, so that an END
// of a type that is not open is known as such at once and every look at the stack pops what
// it passes over: linear in the lines however the objects nest.
class OpenObjects {
public:
    bool Empty() const { return stack_.empty(); }
    size_t Size() const { return stack_.size(); }
    std::string_view Outermost() const { return stack_.front(); }
    std::string_view Innermost() const { return stack_.back(); }
    void Push(std::string_view type) {
        stack_.push_back(type);
        ++counts_[Index(type)];
    }
    void Pop() {
        --counts_[Index(stack_.back())];
        stack_.pop_back();
    }
    bool Holds(std::string_view type) const { return counts_[Index(type)] > 0; }
    // Closes the innermost object of type and every object inside it.
    void Close(std::string_view type) {
        while (stack_.back() != type) Pop();
        Pop();
    }

private:
    static size_t Index(std::string_view type) {
        const auto& words = TypeWords();
        return static_cast<size_t>(std::find(words.begin(), words.end(), type) - words.begin());
    }

    std::vector<std::string_view> stack_;
    std::array<size_t, 4> counts_{};
};

}  // namespace

// GetLine's walk over a text held whole, from a position on. Lines are counted from the
// position on (it is the start of the text where the count matters).
class StringLines {
public:
    // firstLine: the file line that starts at pos.
    StringLines(std::string_view text, size_t pos, size_t firstLine = 1)
        : text_(text), cursor_(pos), line_(firstLine - 1) {}
    bool AtEnd() const { return cursor_ == kNoPosition || cursor_ >= text_.size(); }
    std::string_view NextLine() {
        size_t after = kNoPosition;
        const std::string_view line = GetLine(text_, cursor_, after);
        lastStart_ = cursor_;
        line_ += breaks_;
        const size_t end = cursor_ + line.size();
        breaks_ = LineBreaks(text_.substr(end, after == kNoPosition ? kNoPosition : after - end));
        cursor_ = after;
        return line;
    }
    bool EmptyLineBefore() const { return download::EmptyLineBefore(text_, cursor_); }
    size_t Cursor() const { return cursor_; }
    // The file line of the line last returned, from 1.
    size_t LineNumber() const { return line_; }
    // Reads the line last returned again on the next call, from byte from of it on.
    void PutBack(size_t from) {
        cursor_ = lastStart_ + from;
        breaks_ = 0;
    }
    size_t TextSize() const { return text_.size(); }

private:
    std::string_view text_;
    size_t cursor_;
    size_t lastStart_ = 0;
    size_t line_;
    size_t breaks_ = 1;
};

namespace {

// Cuts the next object out of lines (a StringLines or a FileLines) into cut; cut.lines learns
// where its logical lines stood.
template <typename Lines>
SelectStatus SelectObject(Lines& lines, CutObject& cut, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    std::string& out = cut.text;
    out.clear();
    cut.problemLine = 0;
    // The current rules: the objects open.
    OpenObjects open;
    auto finish = [&](SelectStatus status) {
        cut.status = status;
        return status;
    };
    // The object did not end: its text stops before the line that says so, which is read
    // again (from its BEGIN on, for a joined line) as the start of what follows.
    auto unended = [&](SelectStatus status, size_t lineStart, size_t putBack) {
        out.resize(lineStart - 2);
        out.append("\r\n");
        cut.problemLine = lines.LineNumber();
        lines.PutBack(putBack);
        return finish(status);
    };
    // Search for the BEGIN line of a known object type.
    for (;;) {
        if (lines.AtEnd()) return finish(SelectStatus::NoBegin);
        const std::string_view line = lines.NextLine();
        if (line.find(':') == std::string_view::npos) continue;
        const LineHead head = ReadLineHead(line, mode);
        if (IsObjectBegin(head)) {
            out.append(line);
            cut.firstLine = lines.LineNumber();
            cut.lines.Start(cut.firstLine);
            open.Push(LeadingTypeWord(platform::TrimBlanks(head.firstValueUpper)));
            break;
        }
    }
    // Collect logical lines until the nesting depth returns to zero. The logical line being
    // built is always the tail of out.
    int depth = 1;
    size_t logical = 0;
    bool afterAgent = false;
    while (current ? !open.Empty() : depth > 0) {
        if (lines.AtEnd()) {
            cut.problemLine = lines.LineNumber();
            out.append("\r\n");
            return finish(SelectStatus::Unclosed);
        }
        const std::string_view line = lines.NextLine();
        if (line.empty() || platform::IsBlank(line.front())) {
            if (current)
                AppendFolded(out, line);
            else
                AppendContinuation(out, line);
            continue;
        }
        const size_t lineStart = out.size() + 2;
        out.append("\r\n").append(line);
        cut.lines.Add(++logical, lines.LineNumber());
        if (line.find(':') == std::string_view::npos) continue;
        const LineHead head = ReadLineHead(line, mode);
        bool continued = false;
        if (head.encoding == 1) {
            // A soft line break followed by an empty line ends the value there.
            while (out.back() == '=' && !lines.AtEnd() && !(current && lines.EmptyLineBefore())) {
                out.pop_back();
                AppendContinuation(out, lines.NextLine());
                continued = true;
            }
        }
        if (!current) {
            if (IsObjectBegin(head))
                ++depth;
            else if (IsObjectEnd(head))
                --depth;
            continue;
        }
        // A card nests in a card only as the value of the AGENT line before it.
        const bool agentValue = afterAgent;
        afterAgent = head.isAgent;
        if (continued || (!head.isBegin && !head.isEnd)) continue;
        const Boundary boundary = ReadBoundary(head.firstValueUpper);
        if (boundary.type.empty()) continue;
        if (head.isBegin) {
            if (boundary.joined) continue;
            const bool nested = boundary.type == "VCARD" && agentValue;
            if (!nested && boundary.type == open.Outermost()) return unended(SelectStatus::NextBegins, lineStart, 0);
            // An object of the same type does not nest in another: the inner one did not end.
            if (!nested && boundary.type == open.Innermost()) open.Pop();
            open.Push(boundary.type);
            continue;
        }
        if (!open.Holds(boundary.type)) {
            // An END of no open object: the calendar around an event ends, or a stray line that
            // closes nothing.
            if (open.Size() == 1 && boundary.type == "VCALENDAR") return unended(SelectStatus::OuterEnds, lineStart, 0);
            continue;
        }
        // The END closes its object, and any object inside it that did not end.
        open.Close(boundary.type);
        if (!boundary.joined) continue;
        const size_t beginOffset = JoinedBeginOffset(line);
        if (open.Empty()) return unended(SelectStatus::Joined, lineStart, beginOffset);
        if (!boundary.joinedType.empty()) open.Push(boundary.joinedType);
    }
    out.append("\r\n");
    return finish(SelectStatus::Found);
}

}  // namespace

size_t LineBreaks(std::string_view text) {
    size_t breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++breaks;
    }
    return breaks;
}

size_t LineMap::LineAt(std::string_view text, size_t pos) {
    if (pos < counted_) counted_ = breaksBefore_ = 0;
    breaksBefore_ += LineBreaks(text.substr(counted_, pos - counted_));
    counted_ = pos;
    return breaksBefore_ + 1;
}

void LineMap::Start(size_t firstLine) {
    first_ = firstLine;
    jumps_.clear();
}

void LineMap::Add(size_t index, size_t fileLine) {
    // Indexes come in rising order: the line they follow on from is the last jump's.
    const size_t expected = jumps_.empty() ? first_ + index : jumps_.back().second + (index - jumps_.back().first);
    if (expected != fileLine) jumps_.emplace_back(index, fileLine);
}

size_t LineMap::FileLine(size_t index) const {
    const auto after = std::upper_bound(jumps_.begin(), jumps_.end(), std::make_pair(index, kNoPosition));
    if (after == jumps_.begin()) return first_ + index;
    const auto& [from, line] = *std::prev(after);
    return line + (index - from);
}

bool IsTypeWord(std::string_view upperTrimmed) {
    const auto& words = TypeWords();
    return std::find(words.begin(), words.end(), upperTrimmed) != words.end();
}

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
    head.isBegin = platform::EqualsNoCaseAnsi(name, "BEGIN");
    head.isEnd = !head.isBegin && platform::EqualsNoCaseAnsi(name, "END");
    head.isAgent = platform::EqualsNoCaseAnsi(name, "AGENT");
    if (head.isBegin || head.isEnd) {
        size_t start = colon + 1;
        while (start < line.size() && platform::IsBlank(line[start])) ++start;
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

SelectStatus SelectObject(std::string_view text, size_t pos, size_t& next, std::string& out, ReadMode mode) {
    StringLines lines(text, pos);
    CutObject cut;
    cut.text = std::move(out);
    const SelectStatus status = SelectObject(lines, cut, mode);
    out = std::move(cut.text);
    if (status != SelectStatus::NoBegin && status != SelectStatus::Unclosed) next = lines.Cursor();
    return status;
}

std::string UnendedReason(SelectStatus status) {
    switch (status) {
        case SelectStatus::Unclosed:
            return "cut short at the end of the file";
        case SelectStatus::NextBegins:
            return "cut short where the next one begins";
        case SelectStatus::Joined:
            return "joined to the next object on one line";
        case SelectStatus::OuterEnds:
            return "without an END of its own";
        case SelectStatus::Found:
        case SelectStatus::NoBegin:
            break;
    }
    return {};
}

std::optional<std::string> LoadTextFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    std::string text;
    // Room for the whole file at once: growing piece by piece would copy a large file several
    // times over and leave up to twice its size reserved.
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        text.reserve(static_cast<size_t>(info.st_size) + 2);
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

namespace {

// The first CR or LF at or after pos, or the text's size; eight bytes a step, since every line
// of every object is looked for.
size_t FindLineEnd(std::string_view text, size_t pos) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    auto hasZeroByte = [](uint64_t word) { return ((word - kOnes) & ~word & kHighBits) != 0; };
    while (pos + sizeof(uint64_t) <= text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (hasZeroByte(word ^ (kOnes * '\r')) || hasZeroByte(word ^ (kOnes * '\n'))) break;
        pos += sizeof word;
    }
    while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
    return pos;
}

}  // namespace

std::string_view GetLine(std::string_view text, size_t pos, size_t& next) {
    next = kNoPosition;
    if (pos >= text.size()) return {};
    const size_t end = FindLineEnd(text, pos);
    size_t after = end;
    while (after < text.size() && IsLineEnd(text[after])) ++after;
    if (after < text.size()) next = after;
    return text.substr(pos, end - pos);
}

std::string SelectvCCString(std::string_view text, size_t pos, size_t& next, ReadMode mode, LineMap* lineMap) {
    StringLines lines(text, pos, lineMap != nullptr ? lineMap->LineAt(text, pos) : 1);
    CutObject cut;
    if (lineMap != nullptr) cut.lines = std::move(*lineMap);
    const SelectStatus status = SelectObject(lines, cut, mode);
    if (lineMap != nullptr) *lineMap = std::move(cut.lines);
    if (status != SelectStatus::Found) return {};
    next = lines.Cursor();
    return std::move(cut.text);
}

ObjectReader::ObjectReader(const std::string& path, ReadMode mode)
    : file_(std::make_unique<FileLines>(path)), mode_(mode) {}

ObjectReader::ObjectReader(std::string_view text, ReadMode mode)
    : text_(std::make_unique<StringLines>(text, 0)), mode_(mode) {}

ObjectReader::~ObjectReader() = default;

bool ObjectReader::Opened() const {
    return text_ || file_->Opened();
}

CutObject ObjectReader::NextObject() {
    CutObject cut;
    if (text_) {
        SelectObject(*text_, cut, mode_);
        return cut;
    }
    // The object's text is at most about the rest of the file (line breaks become CR LF);
    // room reserved at once is never copied, and unused room is never touched.
    const uint64_t rest = file_->FileSize() > file_->BytesRead() ? file_->FileSize() - file_->BytesRead() : 0;
    cut.text.reserve(static_cast<size_t>(rest + rest / 8 + (1 << 16)));
    SelectObject(*file_, cut, mode_);
    return cut;
}

std::string ObjectReader::Next(LineMap* lines) {
    for (CutObject cut = NextObject(); cut.status != SelectStatus::NoBegin; cut = NextObject()) {
        if (cut.status != SelectStatus::Found) continue;
        if (lines != nullptr) *lines = std::move(cut.lines);
        return std::move(cut.text);
    }
    return {};
}

bool ObjectReader::AtEnd() const {
    return text_ ? text_->AtEnd() : file_->AtEnd();
}

bool ObjectReader::Failed() const {
    return !text_ && file_->Failed();
}

uint64_t ObjectReader::BytesRead() const {
    if (text_) return text_->AtEnd() ? text_->TextSize() : text_->Cursor();
    return file_->BytesRead();
}

uint64_t ObjectReader::FileSize() const {
    return text_ ? text_->TextSize() : file_->FileSize();
}

}  // namespace download
