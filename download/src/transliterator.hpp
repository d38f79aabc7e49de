#pragma once
// Readable Latin forms of characters the organizer's code page lacks, through ICU.
#include <memory>
#include <string>
#include <string_view>

namespace download {

// ICU's transliterators are costly to build (tens of milliseconds for Any-Latin), so one
// object is made when a conversion first meets such a character and kept for the rest of it;
// each of its transliterators is built when first needed.
// All text is UTF-8; bytes that are no UTF-8 come back as U+FFFD.
class LatinTransliterator {
public:
    LatinTransliterator();
    LatinTransliterator(const LatinTransliterator&) = delete;
    LatinTransliterator& operator=(const LatinTransliterator&) = delete;
    ~LatinTransliterator();

    // Composed form (NFC): a letter and its combining accent become the one character a code
    // page may have.
    static std::string Composed(std::string_view utf8);
    // Any script in Latin letters (Cyrillic, Greek, CJK, ...); Latin text stays as it is.
    std::string ToLatin(std::string_view utf8);
    // Latin letters without their marks, and the letters and signs of other scripts spelled in
    // ASCII (Ł to L, ß to ss).
    std::string ToAscii(std::string_view utf8);

private:
    struct Engines;
    std::unique_ptr<Engines> engines_;
};

}  // namespace download
