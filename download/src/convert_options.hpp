#pragma once
// How a conversion runs: as the suite always did (classic), or with the current rules for
// today's address books and calendars and text recoded into the organizer's code page.
#include <optional>
#include <string>
#include <vector>

#include "vcc_text.hpp"

namespace download {

// Local dates, as day numbers, from and to which a repeating event's occurrences are loaded
// (both included).
struct RepeatWindow {
    int fromDay = 0;
    int toDay = 0;
};

struct ConvertOptions {
    bool classic = true;
    // The organizer's single-byte code page, as iconv names it (or a Windows number).
    std::string codePage = "Windows-1252";
    // Characters the code page lacks are written in Latin letters where that is possible,
    // instead of '?' (current rules only).
    bool transliterate = true;
    // Where repeating events are expanded; unset: from today for a year.
    std::optional<RepeatWindow> repeatWindow;
    // When set, receives the key of each data line written, in order: what names its source
    // item from one Load to the next (the card's or event's UID, else its name and number or
    // its start and text).
    std::vector<std::string>* itemKeys = nullptr;

    static ConvertOptions Classic() { return ConvertOptions{}; }
    static ConvertOptions Current(std::string codePage, bool transliterate = true) {
        return ConvertOptions{false, std::move(codePage), transliterate, std::nullopt, nullptr};
    }
    ReadMode Mode() const { return classic ? ReadMode::Classic : ReadMode::Current; }
};

}  // namespace download
