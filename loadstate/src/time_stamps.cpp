// Formatting the current time.
#include "loadstate/time_stamps.hpp"

#include <ctime>

namespace loadstate {

namespace {

// The 24-byte buffer holds the 14 or 16 characters of the two formats below, plus the terminator.
std::string Format(const char* format, bool utc) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    char text[24];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

// Local time as 14 digits, for example "20261217230501", the form FolderStamp splits.
std::string LocalStamp() {
    return Format("%Y%m%d%H%M%S", false);
}

// UTC with a T and a Z, for example "20261217T230501Z".
std::string UtcStamp() {
    return Format("%Y%m%dT%H%M%SZ", true);
}

}  // namespace loadstate
