// Transliterates text into Latin letters with ICU's Any-Latin and Latin-ASCII rules.
#include "transliterator.hpp"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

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

}  // namespace

struct LatinTransliterator::Engines {
    std::unique_ptr<icu::Transliterator> toLatin = Create("Any-Latin");
    std::unique_ptr<icu::Transliterator> toAscii = Create("Latin-ASCII");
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
    return Apply(*engines_->toLatin, utf8);
}

std::string LatinTransliterator::ToAscii(std::string_view utf8) {
    return Apply(*engines_->toAscii, utf8);
}

}  // namespace download
