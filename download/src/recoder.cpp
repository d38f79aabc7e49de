// Recodes text from a file's character set to the organizer's code page.
#include "recoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <unicode/utf8.h>

#include "conversion_report.hpp"
#include "platform/text.hpp"
#include "platform/trace.hpp"
#include "transliterator.hpp"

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

// The character at the start of valid UTF-8 text and its length in bytes.
size_t CharacterLength(std::string_view text, char32_t& character) {
    int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT_UNSAFE(text.data(), at, c);
    character = static_cast<char32_t>(c);
    return static_cast<size_t>(at);
}

template <typename Each>
void ForEachCharacter(std::string_view text, Each each) {
    char32_t character = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterLength(text.substr(at), character);
        each(text.substr(at, length));
        at += length;
    }
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    ForEachCharacter(text, [&count](std::string_view) { ++count; });
    return count;
}

// Walks valid UTF-8 text in order: kept gets the pieces of characters the code page has,
// run each longest run of characters it lacks.
template <typename Lacks, typename Kept, typename Run>
void SplitRuns(std::string_view text, Lacks lacks, Kept kept, Run run) {
    size_t pieceStart = 0;
    bool inRun = false;
    char32_t character = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterLength(text.substr(at), character);
        const bool lacking = lacks(character);
        if (lacking != inRun && at > pieceStart) {
            const std::string_view piece = text.substr(pieceStart, at - pieceStart);
            inRun ? run(piece) : kept(piece);
            pieceStart = at;
        }
        inRun = lacking;
        at += length;
    }
    if (pieceStart < text.size()) {
        const std::string_view piece = text.substr(pieceStart);
        inRun ? run(piece) : kept(piece);
    }
}

}  // namespace

std::string IconvCodePageName(std::string_view codePage) {
    const std::string_view trimmed = platform::TrimBlanks(codePage);
    if (!trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "CP" + std::string(trimmed);
    }
    return std::string(trimmed);
}

TextRecoder::TextRecoder(std::string codePage, bool transliterate)
    : codePage_(std::move(codePage)), iconvName_(IconvCodePageName(codePage_)), transliterate_(transliterate) {}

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

std::string TextRecoder::FromUtf8(std::string_view utf8, RecodeChange* change) {
    if (IsAscii(utf8)) return std::string(utf8);
    if (fromUtf8_ == nullptr) fromUtf8_ = Converter("UTF-8", iconvName_);
    const iconv_t converter = fromUtf8_;
    if (converter == kNoConverter) return std::string(utf8);
    size_t refused = 0;
    std::string out = Convert(converter, utf8, refused, RefusedSequenceLength);
    if (refused == 0) return out;
    size_t transliterated = 0;
    std::string shown;
    if (transliterate_) {
        refused = 0;
        shown = Readably(utf8, transliterated, refused);
        size_t unexpected = 0;  // none: Readably keeps only what the code page has
        out = Convert(converter, shown, unexpected, RefusedSequenceLength);
        refused += unexpected;
    } else if (change != nullptr) {
        size_t ignored = 0;
        const iconv_t back = Converter(iconvName_, "UTF-8");
        shown = back != kNoConverter ? Convert(back, out, ignored, [](std::string_view) { return size_t{1}; }) : out;
    }
    replaced_ += refused;
    transliterated_ += transliterated;
    if (change != nullptr) {
        change->transliterated += transliterated;
        change->replaced += refused;
        change->original = std::string(utf8);
        change->written = std::move(shown);
    }
    return out;
}

bool TextRecoder::Lacks(char32_t character) {
    if (character < 0x80) return false;
    const auto found = lacks_.find(character);
    if (found != lacks_.end()) return found->second;
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(character));
    size_t refused = 0;
    Convert(fromUtf8_, std::string_view(bytes, static_cast<size_t>(length)), refused, RefusedSequenceLength);
    lacks_.emplace(character, refused > 0);
    return refused > 0;
}

std::string TextRecoder::Readably(std::string_view utf8, size_t& transliterated, size_t& replaced) {
    if (!transliterator_) transliterator_ = std::make_unique<LatinTransliterator>();
    // A letter written with a combining accent may be a character the code page has.
    const std::string text = LatinTransliterator::Composed(utf8);
    std::string shown;
    shown.reserve(text.size());
    SplitRuns(
        text, [this](char32_t c) { return Lacks(c); }, [&](std::string_view kept) { shown += kept; },
        [&](std::string_view run) { WriteRun(run, shown, transliterated, replaced); });
    return shown;
}

void TextRecoder::WriteRun(std::string_view run, std::string& shown, size_t& transliterated, size_t& replaced) {
    std::string readable;
    if (Readable(run, readable)) {
        shown += readable;
        transliterated += CharacterCount(run);
        return;
    }
    // Some character of the run has no readable form: the others may still have one.
    if (CharacterCount(run) > 1) {
        ForEachCharacter(run, [&](std::string_view one) { WriteRun(one, shown, transliterated, replaced); });
        return;
    }
    shown += '?';
    ++replaced;
}

bool TextRecoder::Readable(std::string_view run, std::string& readable) {
    // First into Latin letters; what the code page still lacks of those (letters with marks
    // it has no place for) loses its marks.
    const std::string latin = transliterator_->ToLatin(run);
    readable.clear();
    bool found = true;
    const auto lacks = [this](char32_t c) { return Lacks(c); };
    SplitRuns(
        latin, lacks, [&](std::string_view kept) { readable += kept; },
        [&](std::string_view lacking) {
            const std::string ascii = transliterator_->ToAscii(lacking);
            SplitRuns(
                ascii, lacks, [&](std::string_view kept) { readable += kept; },
                [&](std::string_view) { found = false; });
        });
    return found;
}

std::string TextRecoder::ToCodePage(std::string_view text, std::string_view charset, RecodeChange* change) {
    // ASCII text reads the same in the charsets address books and calendars declare (UTF-7
    // and UTF-16 aside, which they do not use).
    if (charset.empty() || IsAscii(text)) return std::string(text);
    const std::string upper = platform::ToUpperAnsi(charset);
    if (IsUtf8Name(upper)) return FromUtf8(text, change);
    // Any other character set goes through UTF-8, so that a byte that is no character of it
    // and a character the code page lacks are told apart.
    const iconv_t converter = Converter(upper, "UTF-8");
    if (converter == kNoConverter) return std::string(text);
    size_t malformed = 0;
    const std::string utf8 = Convert(converter, text, malformed, [](std::string_view) { return size_t{1}; });
    replaced_ += malformed;
    std::string out = FromUtf8(utf8, change);
    if (change != nullptr && malformed > 0) {
        change->replaced += malformed;
        if (change->original.empty()) change->original = change->written = utf8;
    }
    return out;
}

void NoteRecoding(ConversionReport& report, const RecodeChange& change, size_t line, const std::string& object,
                  std::string_view field) {
    const std::string detail = change.original + " \u2192 " + change.written;
    platform::Trace("%s, %.*s: %s\n", object.c_str(), static_cast<int>(field.size()), field.data(), detail.c_str());
    const auto kind = change.replaced > 0 ? Finding::Kind::Replaced : Finding::Kind::Transliterated;
    report.Note(Finding{kind, line, object, std::string(field), detail});
}

}  // namespace download
