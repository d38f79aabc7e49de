// Transliterates text into Latin letters with ICU's Any-Latin and Latin-ASCII rules.
#include "transliterator.hpp"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace download {

namespace {

std::unique_ptr<icu::Transliterator> Create(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> engine(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // Both rule sets are part of every ICU data build; without them ICU itself is broken.
    if (U_FAILURE(status) || engine == nullptr)
        throw std::runtime_error(std::string("ICU has no transliterator ") + id);
    return engine;
}

std::string Apply(icu::Transliterator& engine, std::string_view utf8) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    engine.transliterate(text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// True when no character is of a script other than Latin (signs and marks of no script count
// as Latin): Polish or Czech text, say, which Any-Latin would leave as it is.
bool OnlyLatin(std::string_view utf8) {
    const auto size = static_cast<int32_t>(utf8.size());
    for (int32_t at = 0; at < size;) {
        UChar32 c = 0;
        U8_NEXT(utf8.data(), at, size, c);
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED) return false;
    }
    return true;
}

}  // namespace

// Each made when first needed: Any-Latin alone takes tens of milliseconds to build, and files
// of European names never need it.
struct LatinTransliterator::Engines {
    std::unique_ptr<icu::Transliterator> toLatin;
    std::unique_ptr<icu::Transliterator> toAscii;
};

LatinTransliterator::LatinTransliterator() : engines_(std::make_unique<Engines>()) {}

LatinTransliterator::~LatinTransliterator() = default;

std::string LatinTransliterator::Composed(std::string_view utf8) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string out;
    if (U_FAILURE(status) || nfc == nullptr) {
        text.toUTF8String(out);
        return out;
    }
    const icu::UnicodeString composed = nfc->normalize(text, status);
    (U_FAILURE(status) ? text : composed).toUTF8String(out);
    return out;
}

std::string LatinTransliterator::ToLatin(std::string_view utf8) {
    if (OnlyLatin(utf8)) return std::string(utf8);
    if (!engines_->toLatin) engines_->toLatin = Create("Any-Latin");
    return Apply(*engines_->toLatin, utf8);
}

std::string LatinTransliterator::ToAscii(std::string_view utf8) {
    if (!engines_->toAscii) engines_->toAscii = Create("Latin-ASCII");
    return Apply(*engines_->toAscii, utf8);
}

}  // namespace download
