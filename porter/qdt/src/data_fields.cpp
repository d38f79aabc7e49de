// Line and field splitting of QDT data sections.
#include "qdt/data_fields.hpp"

#include <algorithm>
#include <cstring>

namespace qdt {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    return pos;
}

// The first CR or LF at or after pos, or the text length. Searched in blocks so that a text
// without one of the two characters is still read once, not once per line.
std::size_t FindLineEnd(std::string_view text, std::size_t pos) {
    constexpr std::size_t kBlock = 256;
    while (pos < text.size()) {
        const std::size_t n = std::min(kBlock, text.size() - pos);
        const char* block = text.data() + pos;
        const auto* cr = static_cast<const char*>(std::memchr(block, '\r', n));
        const std::size_t limit = cr ? static_cast<std::size_t>(cr - block) : n;
        if (const auto* lf = static_cast<const char*>(std::memchr(block, '\n', limit)))
            return pos + static_cast<std::size_t>(lf - block);
        if (cr) return pos + limit;
        pos += n;
    }
    return text.size();
}

// Splits one line field by field. A quote can close a field only when what follows it is a
// comma or the line end, which does not depend on where the field began; so once a search has
// found no closing quote after some position, none exists after any later one either. The
// scanner remembers that, which keeps a line of many unclosed quotes linear.
class FieldScanner {
public:
    FieldScanner(std::string_view line, QuoteClose rule) : line_(line), rule_(rule) {}

    DataField Next(std::size_t pos) {
        if (pos == kNoPos) return {};
        if (pos > line_.size()) pos = line_.size();
        const std::size_t b = SkipBlanks(line_, pos);
        if (b == line_.size()) return {true, {}, kNoPos};
        if (line_[b] == kQuote && b + 1 < noCloseFrom_) {
            DataField quoted;
            if (Quoted(b, quoted)) return quoted;
        }
        return Bare(pos);
    }

private:
    bool Quoted(std::size_t b, DataField& out) {
        std::size_t from = b + 1;
        for (;;) {
            const std::size_t e = line_.find(kQuote, from);
            if (e == std::string_view::npos) {
                noCloseFrom_ = b + 1;
                return false;
            }
            const std::size_t c = rule_ == QuoteClose::AfterBlanks ? SkipBlanks(line_, e + 1) : e + 1;
            if (c == line_.size() || line_[c] == kComma) {
                out = {true, line_.substr(b + 1, e - b - 1), c == line_.size() ? kNoPos : c + 1};
                return true;
            }
            from = c;
        }
    }

    DataField Bare(std::size_t pos) const {
        const std::size_t comma = line_.find(kComma, pos);
        if (comma == std::string_view::npos) return {true, TrimBlanks(line_.substr(pos)), kNoPos};
        return {true, TrimBlanks(line_.substr(pos, comma - pos)), comma + 1};
    }

    std::string_view line_;
    QuoteClose rule_;
    std::size_t noCloseFrom_ = kNoPos;  // no closing quote at or after this position
};

}  // namespace

DataLine NextDataLine(std::string_view text, std::size_t pos) {
    if (pos == kNoPos || pos > text.size()) return {};
    const std::size_t end = FindLineEnd(text, pos);
    std::size_t next = end;
    while (next < text.size() && IsLineEnd(text[next])) ++next;
    return {true, text.substr(pos, end - pos), next == text.size() ? kNoPos : next};
}

DataField NextDataField(std::string_view line, std::size_t pos, QuoteClose rule) {
    return FieldScanner(line, rule).Next(pos);
}

int SplitDataFields(std::string_view line, std::vector<std::string_view>& fields, QuoteClose rule) {
    fields.clear();
    FieldScanner scanner(line, rule);
    for (DataField f = scanner.Next(0); f.has; f = scanner.Next(f.next)) fields.push_back(f.field);
    return static_cast<int>(fields.size());
}

int SplitDataRecord(std::string_view line, int expectedCount, std::vector<std::string_view>& fields) {
    const int count = SplitDataFields(line, fields);
    if (count == expectedCount) return count;
    std::vector<std::string_view> strict;
    if (SplitDataFields(line, strict, QuoteClose::Direct) != expectedCount) return count;
    fields.swap(strict);
    return expectedCount;
}

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace qdt
