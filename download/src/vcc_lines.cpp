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

private:
    std::string_view text_;
    size_t cursor_;
    size_t line_;
    size_t breaks_ = 1;
};

// Cuts the next object out of lines (a StringLines or a FileLines) into out; map, when given,
// learns where its logical lines stood.
template <typename Lines>
SelectStatus SelectObject(Lines& lines, std::string& out, ReadMode mode, LineMap* map = nullptr) {
    const bool current = mode == ReadMode::Current;
    out.clear();
    // Search for the BEGIN line of a known object type.
    for (;;) {
        if (lines.AtEnd()) return SelectStatus::NoBegin;
        const std::string_view line = lines.NextLine();
        if (line.find(':') == std::string_view::npos) continue;
        if (IsObjectBegin(ReadLineHead(line, mode))) {
            out.append(line);
            if (map != nullptr) map->Start(lines.LineNumber());
            break;
        }
    }
    // Collect logical lines until the nesting depth returns to zero. The logical line being
    // built is always the tail of out.
    int depth = 1;
    size_t logical = 0;
    while (depth > 0) {
        if (lines.AtEnd()) return SelectStatus::Unclosed;
        const std::string_view line = lines.NextLine();
        if (line.empty() || platform::IsBlank(line.front())) {
            if (current)
                AppendFolded(out, line);
            else
                AppendContinuation(out, line);
            continue;
        }
        out.append("\r\n").append(line);
        ++logical;
        if (map != nullptr) map->Add(logical, lines.LineNumber());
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
    if (FileLine(index) != fileLine) jumps_.emplace_back(index, fileLine);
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
    head.isBegin = EqualsWord(name, "BEGIN");
    head.isEnd = !head.isBegin && EqualsWord(name, "END");
    if (head.isBegin || head.isEnd) {
        size_t start = colon + 1;
        while (start < line.size() && platform::IsBlank(line[start])) ++start;
        std::string value(line.substr(start));
        if (head.encoding == 1) {
            bool ok = false;
            std::string decoded = DecodeQuotedPrintable(value, ok);
            if (ok) value = std::move(decoded);
        }
        head.firstValueUpper = UpperText(Unescape(value));
    }
    return head;
}

SelectStatus SelectObject(std::string_view text, size_t pos, size_t& next, std::string& out, ReadMode mode) {
    StringLines lines(text, pos);
    const SelectStatus status = SelectObject(lines, out, mode);
    if (status == SelectStatus::Found) next = lines.Cursor();
    return status;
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
    std::string out;
    StringLines lines(text, pos, lineMap != nullptr ? lineMap->LineAt(text, pos) : 1);
    if (SelectObject(lines, out, mode, lineMap) != SelectStatus::Found) {
        out.clear();
        return out;
    }
    next = lines.Cursor();
    return out;
}

ObjectReader::ObjectReader(const std::string& path, ReadMode mode)
    : lines_(std::make_unique<FileLines>(path)), mode_(mode) {}

ObjectReader::~ObjectReader() = default;

bool ObjectReader::Opened() const {
    return lines_->Opened();
}

std::string ObjectReader::Next(LineMap* lines) {
    std::string out;
    // The object's text is at most about the rest of the file (line breaks become CR LF);
    // room reserved at once is never copied, and unused room is never touched.
    const uint64_t rest = lines_->FileSize() > lines_->BytesRead() ? lines_->FileSize() - lines_->BytesRead() : 0;
    out.reserve(static_cast<size_t>(rest + rest / 8 + (1 << 16)));
    if (SelectObject(*lines_, out, mode_, lines) != SelectStatus::Found) return {};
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

}  // namespace download
