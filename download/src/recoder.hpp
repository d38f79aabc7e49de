#pragma once
// Text of any declared character set into the organizer's single-byte code page, through the
// C library's iconv; characters the code page lacks are transliterated (when asked) or become
// '?', and both are counted.
#include <iconv.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace download {

class LatinTransliterator;
struct ConversionReport;

// What recoding one value changed, both texts in UTF-8: for the findings and the trace.
struct RecodeChange {
    size_t transliterated = 0;  // characters written in a readable form
    size_t replaced = 0;        // characters written as '?'
    std::string original;
    std::string written;
};

class TextRecoder {
public:
    // codePage: an iconv name ("WINDOWS-1252") or a Windows code page number ("1252").
    // transliterate: characters the code page lacks are written in Latin letters where ICU
    // knows a form the code page has; only those without one become '?'.
    explicit TextRecoder(std::string codePage, bool transliterate = false);
    TextRecoder(const TextRecoder&) = delete;
    TextRecoder& operator=(const TextRecoder&) = delete;
    ~TextRecoder();

    // False when iconv knows no such code page.
    bool Usable() const;
    // text in charset (empty: the code page's own bytes, returned unchanged). A charset iconv
    // does not know leaves the text unchanged too. Bytes that are no character of charset
    // become '?' as well. change, when given, is filled when the value lost a character.
    std::string ToCodePage(std::string_view text, std::string_view charset, RecodeChange* change = nullptr);
    // Characters that became '?' so far.
    size_t Replaced() const { return replaced_; }
    // Characters written in a readable form so far.
    size_t Transliterated() const { return transliterated_; }
    const std::string& CodePage() const { return codePage_; }

private:
    // One converter per source character set, opened on first use; null when iconv has none.
    iconv_t Converter(const std::string& from, const std::string& to);
    std::string FromUtf8(std::string_view utf8, RecodeChange* change);
    // The slow way for the few values with characters the code page lacks: each run of them
    // transliterated, else each character of it, else '?'. Returns the UTF-8 text to write.
    std::string Readably(std::string_view utf8, size_t& transliterated, size_t& replaced);
    void WriteRun(std::string_view run, std::string& shown, size_t& transliterated, size_t& replaced);
    // The run in Latin letters the code page has; empty with false when it has no such form.
    bool Readable(std::string_view run, std::string& readable);
    // Whether the code page lacks the character (cached; ASCII it always has).
    bool Lacks(char32_t character);

    std::string codePage_;
    std::string iconvName_;
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
    iconv_t fromUtf8_ = nullptr;  // UTF-8 into the code page, once looked up
    bool transliterate_ = false;
    std::unique_ptr<LatinTransliterator> transliterator_;  // made when first needed
    std::unordered_map<char32_t, bool> lacks_;
    size_t replaced_ = 0;
    size_t transliterated_ = 0;
};

// Notes a changed value as a finding of report (Transliterated, or Replaced when a '?' was
// written) and on the trace channel: "object, field: original → written".
void NoteRecoding(ConversionReport& report, const RecodeChange& change, size_t line, const std::string& object,
                  std::string_view field);

// The iconv name of a code page setting: a number n gives "CPn"; a name stays as it is.
std::string IconvCodePageName(std::string_view codePage);

}  // namespace download
