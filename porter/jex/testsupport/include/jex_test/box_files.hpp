#pragma once
// What the box converter makes of a data section: the real `repacker` of this build run on it,
// the reference that a box file sent to a GX organizer is compared with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace jex_test {

// The box file `repacker` writes for section with the category number (0: none given).
inline std::string BoxOf(const std::string& section, int categoryNumber) {
    platform::PrivateTempFolder folder;
    platform_test::WriteAll(folder.FilePath("in"), section);
    std::vector<std::string> argv{platform::ProgramFolder() + "/repacker", "--ui=batch", folder.FilePath("in"),
                                  folder.FilePath("out")};
    if (categoryNumber != 0) argv.push_back(std::to_string(categoryNumber));
    // The reference run stays out of the transcript of the run under test.
    platform_test::ScopedEnv noTranscript("ORGANIZER_UI_TRANSCRIPT", std::nullopt);
    auto process = platform::Process::Start(argv, {"/dev/null", "/dev/null", folder.FilePath("errors")});
    if (!process || process->Wait() != 0) {
        ADD_FAILURE() << "repacker refused the section: " << platform_test::ReadAll(folder.FilePath("errors"));
        return {};
    }
    return platform_test::ReadAll(folder.FilePath("out"));
}

// The data section as porter hands it over: the application line's flag field blank.
inline std::string WithBlankFlag(std::string section) {
    for (size_t at = 0; at < section.size(); at = section.find('\n', at) + 1) {
        if (section.compare(at, 3, "\"C\"") == 0) {
            if (at + 9 < section.size()) section[at + 9] = ' ';
            break;
        }
        if (section.find('\n', at) == std::string::npos) break;
    }
    return section;
}

// The names in a folder (what a run left behind).
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// An executable shell script: a stand-in for the converter.
inline std::string WriteScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
    platform_test::WriteAll(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), mode);
    return path;
}

}  // namespace jex_test
