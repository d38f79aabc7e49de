// Splits and joins the comma-separated record lines of a QDT data section.
#include "csv/csv_record.hpp"

namespace csv {

namespace {
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kLineBreakInValue = '\x1f';

// Appends CSVQuote(value) to out without a string of its own: every quoted field of every
// record goes through here.
void AppendQuoted(std::string& out, std::string_view value) {
    out.reserve(out.size() + value.size() + 2);
    out.push_back(kQuote);
    for (const char c : value) {
        if (c == kQuote) out.push_back(kQuote);
        out.push_back(c);
    }
    out.push_back(kQuote);
}
}  // namespace

void CSVRecord::Clear() {
    text_.clear();
    countValid_ = false;
    Changed();
}

void CSVRecord::Read(std::istream& in) {
    Clear();
    std::istream::int_type c;
    while ((c = in.get()) != std::istream::traits_type::eof()) {
        const char ch = std::istream::traits_type::to_char_type(c);
        if (ch == kCR) {
            in.get();  // the LF of CR LF
            break;
        }
        text_.push_back(ch == kLF ? kLineBreakInValue : ch);
    }
}

// End of the field that starts at p: the position of the comma after it or the text length.
// A p at or past the end has no field and gives npos.
std::size_t CSVRecord::ScanField(std::size_t p) const {
    const std::size_t len = text_.size();
    if (p >= len) return std::string::npos;
    if (text_[p] != kQuote) {
        const std::size_t comma = text_.find(kComma, p);
        return comma == std::string::npos ? len : comma;
    }
    for (std::size_t i = p + 1; i < len; ++i) {
        if (text_[i] != kQuote) continue;
        if (i + 1 == len || text_[i + 1] == kComma) return i + 1;
        if (text_[i + 1] != kQuote) throw Unexpected();
        ++i;  // a doubled quote stands for one quote
    }
    throw Unexpected();
}

void CSVRecord::ScanAll() {
    spans_.clear();
    if (!text_.empty() && text_[0] != '#') {
        std::size_t p = 0;
        for (;;) {
            const std::size_t end = ScanField(p);
            if (end == std::string::npos) {
                // The empty field after a trailing comma.
                spans_.push_back({p, p});
                break;
            }
            spans_.push_back({p, end});
            if (end >= text_.size()) break;
            p = end + 1;
        }
    }
    spansValid_ = true;
    count_ = static_cast<int>(spans_.size());
    countValid_ = true;
}

int CSVRecord::Count() {
    if (!countValid_) ScanAll();
    return count_;
}

const std::string& CSVRecord::Field(int n) {
    if (n <= 0 || n > Count()) throw Range();
    if (!spansValid_) {
        // Keep the cached count: the front end's Add keeps it without rescanning.
        const int count = count_;
        ScanAll();
        count_ = count;
    }
    const auto index = static_cast<std::size_t>(n - 1);
    if (index < spans_.size())
        field_.assign(text_, spans_[index].begin, spans_[index].end - spans_[index].begin);
    else
        field_.clear();
    return field_;
}

int CSVRecord::Add(std::string_view value, bool quote) {
    const bool hadFields = Count() >= 1;
    if (hadFields) text_.push_back(kComma);
    Changed();
    if (rule_ == AddRule::RefuseQuoteComma && value.find("\",") != std::string_view::npos) {
        // The comma stays as an empty field so the later fields keep their columns; the count
        // says so too.
        if (hadFields) ++count_;
        return -1;
    }
    if (quote)
        AppendQuoted(text_, value);
    else
        text_ += value;
    if (rule_ == AddRule::RefuseQuoteComma)
        ++count_;
    else
        ScanAll();
    return 0;
}

void CSVRecord::Write(std::ostream& out) const {
    out << text_ << kCR << kLF;
}

std::string CSVQuote(std::string_view value) {
    std::string field;
    AppendQuoted(field, value);
    return field;
}

void CSVUnquote(std::string& text) {
    if (text.empty() || text.front() != kQuote || text.back() != kQuote) return;
    // A lone quote has nothing between its outer quotes.
    const std::size_t innerEnd = text.size() >= 2 ? text.size() - 1 : 1;
    std::size_t out = 0;
    for (std::size_t i = 1; i < innerEnd; ++i) {
        const char c = text[i];
        if (c == '\0') break;
        text[out++] = c;
        // A doubled quote becomes one; a lone quote is kept as it stands.
        if (c == kQuote && i + 1 < innerEnd && text[i + 1] == kQuote) ++i;
    }
    text.resize(out);
}

}  // namespace csv
