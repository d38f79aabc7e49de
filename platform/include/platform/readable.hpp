#pragma once
// Why a file cannot be read: the checks a program makes before it takes a file it was given.
#include <optional>
#include <string>

namespace platform {

struct Unreadable {
    enum class Kind {
        NotFound,   // no status: missing, or a folder on the way cannot be searched
        Folder,     // a directory, not a file
        NotOpened,  // there, but opening it for reading failed
    };
    Kind kind;
    std::string reason;  // the system's text for NotFound and NotOpened, empty for Folder
};

// Nothing when path can be opened for reading; otherwise what stands in the way. Opening is
// tried, not guessed from the mode bits, so the answer holds for root and for special files.
std::optional<Unreadable> WhyUnreadable(const std::string& path);

}  // namespace platform
