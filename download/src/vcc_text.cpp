// Quoting, escaping and splitting of vCard and vCalendar content lines.
#include "vcc_text.hpp"

#include <algorithm>

#include "codec.hpp"

namespace download {

// Pieces are appended to out, which is not cleared. n separators give n+1 pieces, so a;;b gives a,
// an empty piece and b, and empty text gives one empty piece.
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

std::string Unescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        // \N and \n both give a line break. Any other escaped character stands for itself, so \;
        // gives ; and \t gives t.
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

size_t FindOutsideQuotes(std::string_view text, char c, size_t from) {
    // Most lines have no quote before the first c: found at memchr speed.
    const size_t first = text.find(c, from);
    // When no quote lies between from and the first c, that c is outside quotes. Otherwise quotes
    // are counted from from, so from must itself be outside quotes. For TZID="a:b":x and c ':',
    // the quoted colon is passed over and 10 is returned.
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
    // Only a matching outer pair goes; a single quote character, or a quote at one end only,
    // stays.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

void SplitEscaped(std::string_view text, char separator, std::vector<std::string>& out) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The escaped character is stepped over, so \; does not split. Each piece is unescaped
        // only after splitting.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == separator) {
            out.push_back(Unescape(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last piece is always added, so empty text gives one empty piece.
    out.push_back(Unescape(text.substr(start)));
}

std::string DecodeQuotedPrintable(std::string_view value, bool& ok) {
    std::string decoded;
    ok = AppendQuotedPrintable(value, decoded);
    if (!ok) return {};
    // The value ends at a decoded NUL byte, as the codec's NUL-terminated output always did.
    decoded.resize(std::min(decoded.find('\0'), decoded.size()));
    return decoded;
}

std::string DamageReason(const std::exception& damage) {
    // Only MalformedText's text is meant for the user; any other exception gets the plain phrase.
    if (const auto* malformed = dynamic_cast<const MalformedText*>(&damage)) return malformed->what();
    return "that could not be read";
}

}  // namespace download
