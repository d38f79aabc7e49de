#pragma once
// Text of any declared character set into the organizer's single-byte code page, through the
// C library's iconv; characters the code page lacks become '?', and they are counted.
#include <iconv.h>

#include <map>
#include <string>
#include <string_view>

namespace download {

class TextRecoder {
public:
    // codePage: an iconv name ("WINDOWS-1252") or a Windows code page number ("1252").
    explicit TextRecoder(std::string codePage);
    TextRecoder(const TextRecoder&) = delete;
    TextRecoder& operator=(const TextRecoder&) = delete;
    ~TextRecoder();

    // False when iconv knows no such code page.
    bool Usable() const;
    // text in charset (empty: the code page's own bytes, returned unchanged). A charset iconv
    // does not know leaves the text unchanged too. Bytes that are no character of charset
    // become '?' as well.
    std::string ToCodePage(std::string_view text, std::string_view charset);
    // Characters that became '?' so far.
    size_t Replaced() const { return replaced_; }
    const std::string& CodePage() const { return codePage_; }

private:
    // One converter per source character set, opened on first use; null when iconv has none.
    iconv_t Converter(const std::string& from, const std::string& to);
    std::string FromUtf8(std::string_view utf8);

    std::string codePage_;
    std::string iconvName_;
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
    iconv_t fromUtf8_ = nullptr;  // UTF-8 into the code page, once looked up
    size_t replaced_ = 0;
};

// The iconv name of a code page setting: a number n gives "CPn"; a name stays as it is.
std::string IconvCodePageName(std::string_view codePage);

}  // namespace download
