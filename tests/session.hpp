#pragma once
// The programs of the suite as a user runs them (platform_test::ProgramSession: batch mode,
// or the desktop windows driven by the script), and what the end-to-end tests look for in
// their results.
#include <filesystem>
#include <string>
#include <vector>

#include "platform_test/program_session.hpp"

namespace e2e {

using platform_test::Program;
using platform_test::ProgramRun;
using Session = platform_test::ProgramSession;

// The downloader's lines for a finished Load and for a failed link, as the batch back-end
// writes them.
inline constexpr char kComplete[] = "Downloader: Download Complete ! The Data is now loaded into your Organizer !";
inline constexpr char kComPortError[] = "Downloader: COM port error";

// The front end's temporary QDT files ("TW...") left in a folder.
inline std::vector<std::string> TemporaryQdtFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("TW", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

inline std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& piece) {
    for (const std::string& line : lines)
        if (line.find(piece) != std::string::npos) return true;
    return false;
}

}  // namespace e2e
