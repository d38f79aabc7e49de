// Recodes text from a file's character set to the organizer's code page.
#include "recoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/text.hpp"
#include "platform/trace.hpp"

namespace download {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A character set name as files write them. Anything else (a path, a very long text) never
// reaches iconv_open, which looks names up among its loadable conversion modules.
bool IsPlainCharsetName(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':' || c == '(' || c == ')' || c == '+';
    });
}

bool IsUtf8Name(std::string_view upper) {
    return upper == "UTF-8" || upper == "UTF8";
}

// Bytes of the UTF-8 sequence at the start of text that iconv refused: its lead byte and the
// continuation bytes that follow it, at most as many as the lead byte announces.
size_t RefusedSequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t length = 1;
    while (length < announced && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

// Runs iconv over text; each refused sequence becomes '?'. sequenceLength tells how many input
// bytes one refused character takes.
template <typename SequenceLength>
std::string Convert(iconv_t converter, std::string_view text, size_t& replaced, SequenceLength sequenceLength) {
    std::string out(text.size() + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t written = 0;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* target = out.data() + written;
        size_t outLeft = out.size() - written;
        const size_t result = iconv(converter, &in, &inLeft, &target, &outLeft);
        written = static_cast<size_t>(target - out.data());
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (no such character in the target, or a malformed byte) or EINVAL (a sequence
        // cut off at the end): one '?' for it, then go on after it.
        const size_t skip = std::min(inLeft, sequenceLength(std::string_view(in, inLeft)));
        in += skip;
        inLeft -= skip;
        if (written == out.size()) out.resize(out.size() * 2);
        out[written++] = '?';
        ++replaced;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(written);
    return out;
}

}  // namespace

std::string IconvCodePageName(std::string_view codePage) {
    const std::string_view trimmed = platform::TrimBlanks(codePage);
    if (!trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "CP" + std::string(trimmed);
    }
    return std::string(trimmed);
}

TextRecoder::TextRecoder(std::string codePage)
    : codePage_(std::move(codePage)), iconvName_(IconvCodePageName(codePage_)) {}

TextRecoder::~TextRecoder() {
    for (auto& [names, converter] : converters_) {
        if (converter != kNoConverter) iconv_close(converter);
    }
}

iconv_t TextRecoder::Converter(const std::string& from, const std::string& to) {
    const auto key = std::make_pair(from, to);
    const auto found = converters_.find(key);
    if (found != converters_.end()) return found->second;
    const iconv_t converter =
        IsPlainCharsetName(from) && IsPlainCharsetName(to) ? iconv_open(to.c_str(), from.c_str()) : kNoConverter;
    if (converter == kNoConverter) platform::Trace("iconv: no conversion from %s to %s\n", from.c_str(), to.c_str());
    converters_.emplace(key, converter);
    return converter;
}

bool TextRecoder::Usable() const {
    if (!IsPlainCharsetName(iconvName_)) return false;
    const iconv_t probe = iconv_open(iconvName_.c_str(), "UTF-8");
    if (probe == kNoConverter) return false;
    iconv_close(probe);
    return true;
}

std::string TextRecoder::FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    if (fromUtf8_ == nullptr) fromUtf8_ = Converter("UTF-8", iconvName_);
    const iconv_t converter = fromUtf8_;
    if (converter == kNoConverter) return std::string(utf8);
    return Convert(converter, utf8, replaced_, RefusedSequenceLength);
}

std::string TextRecoder::ToCodePage(std::string_view text, std::string_view charset) {
    // ASCII text reads the same in the charsets address books and calendars declare (UTF-7
    // and UTF-16 aside, which they do not use).
    if (charset.empty() || IsAscii(text)) return std::string(text);
    const std::string upper = platform::ToUpperAnsi(charset);
    if (IsUtf8Name(upper)) return FromUtf8(text);
    // Any other character set goes through UTF-8, so that a byte that is no character of it
    // and a character the code page lacks are told apart.
    const iconv_t converter = Converter(upper, "UTF-8");
    if (converter == kNoConverter) return std::string(text);
    const std::string utf8 = Convert(converter, text, replaced_, [](std::string_view) { return size_t{1}; });
    return FromUtf8(utf8);
}

}  // namespace download
