// Quoted-printable and base64 decoding of vCard and vCalendar values.
#include "codec.hpp"

#include <algorithm>
#include <cstring>

namespace download {

namespace {

// Lowercase is folded to uppercase before the letter check, so 'b' gives 11. Any other byte gives
// -1, which makes the escape malformed.
int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

bool TCODEC::Encode(const char*, int) {
    Reset();
    return true;
}

bool TCODEC::Decode(const char*, int) {
    Reset();
    return true;
}

void TCODEC::Reset() {
    data_.reset();
    length_ = 0;
}

// Keeps one extra NUL so GetData is NUL-terminated; length_ does not count it.
void TCODEC::Store(const std::string& output) {
    data_ = std::make_unique<char[]>(output.size() + 1);
    std::memcpy(data_.get(), output.data(), output.size());
    data_[output.size()] = '\0';
    length_ = static_cast<int>(output.size());
}

bool AppendQuotedPrintable(std::string_view encoded, std::string& out) {
    const size_t count = encoded.size();
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) {
        // Plain bytes up to the next '=' in one piece.
        const size_t escape = std::min(encoded.find('=', i), count);
        out.append(encoded.substr(i, escape - i));
        i = escape;
        if (i == count) break;
        if (i + 1 >= count) break;  // a trailing '=' is dropped
        // A soft line break is '=' followed by one or two line-end bytes, CR or LF in any order;
        // both are skipped, so "a=\r\nb" decodes to "ab".
        if (IsLineEnd(encoded[i + 1])) {
            ++i;
            if (i + 1 < count && IsLineEnd(encoded[i + 1])) ++i;
            continue;
        }
        // Two hex digits must follow the '='. For example, "=4A" gives 4 * 16 + 10 = 74, while
        // "=4" at the end of the input fails.
        if (i + 2 >= count) return false;
        const int high = HexDigitValue(static_cast<unsigned char>(encoded[i + 1]));
        const int low = HexDigitValue(static_cast<unsigned char>(encoded[i + 2]));
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

bool TQP::Decode(const char* bytes, int count) {
    TCODEC::Decode(bytes, count);
    std::string out;
    if (!AppendQuotedPrintable(std::string_view(bytes, static_cast<size_t>(count)), out)) return false;
    Store(out);
    return true;
}

// A break is inserted when the next piece would end past column 75. At column 74, a 3-byte escape
// gives 77 > 75, so "=\r\n" comes first and the column restarts at 0.
void TQP::LineBreak(std::string& output, int& column, int width) const {
    if (column + width > 75) {
        output += "=\r\n";
        column = 0;
    }
}

bool TQP::Encode(const char* bytes, int count) {
    TCODEC::Encode(bytes, count);
    std::string out;
    int column = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Printable ASCII other than '=', plus space and tab, is written as is; every other byte
        // becomes '=' and two uppercase hex digits.
        const bool literal = (c >= 0x21 && c <= 0x7E && c != '=') || c == ' ' || c == '\t';
        const int width = literal ? 1 : 3;
        LineBreak(out, column, width);
        if (literal) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('=');
            out.push_back(kHexUpper[c >> 4]);
            out.push_back(kHexUpper[c & 0x0F]);
        }
        column += width;
    }
    // When the output ends in a space or tab, an '=' is added after it so the line does not end in
    // a blank. The width-1 break beforehand leaves room for that '='; if a break was just written,
    // the output ends in LF and nothing is added.
    if (count > 0) {
        LineBreak(out, column, 1);
        if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.push_back('=');
    }
    Store(out);
    return true;
}

bool TBASE64::Decode(const char* bytes, int count) {
    TCODEC::Decode(bytes, count);
    Store(std::string(bytes, static_cast<size_t>(count)));
    return true;
}

// Pieces are 4 characters wide, so 19 groups fill 76 columns and the 20th group starts a new line.
void TBASE64::LineBreak(std::string& output, int& column, int width) const {
    if (column + width > 76) {
        output += "\r\n";
        column = 0;
    }
}

bool TBASE64::Encode(const char* bytes, int count) {
    TCODEC::Encode(bytes, count);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int column = 0;
    // Each group of 3 bytes becomes 4 characters; missing bytes read as 0, and their characters
    // become '='. For example, "M" (0x4D) gives 19 'T', then 16 'Q', then "==", so the output is
    // "TQ==".
    for (int i = 0; i < count; i += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = i + 1 < count ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const auto b2 = i + 2 < count ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
        LineBreak(out, column, 4);
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out.push_back(i + 1 < count ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=');
        out.push_back(i + 2 < count ? kAlphabet[b2 & 0x3F] : '=');
        column += 4;
    }
    Store(out);
    return true;
}

}  // namespace download
