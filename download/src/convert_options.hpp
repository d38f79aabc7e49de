#pragma once
// How a conversion runs: as the suite always did (classic), or with the current rules for
// today's address books and calendars and text recoded into the organizer's code page.
#include <string>

#include "vcc_text.hpp"

namespace download {

struct ConvertOptions {
    bool classic = true;
    // The organizer's single-byte code page, as iconv names it (or a Windows number).
    std::string codePage = "Windows-1252";
    // Characters the code page lacks are written in Latin letters where that is possible,
    // instead of '?' (current rules only).
    bool transliterate = true;

    static ConvertOptions Classic() { return ConvertOptions{}; }
    static ConvertOptions Current(std::string codePage, bool transliterate = true) {
        return ConvertOptions{false, std::move(codePage), transliterate};
    }
    ReadMode Mode() const { return classic ? ReadMode::Classic : ReadMode::Current; }
};

}  // namespace download
