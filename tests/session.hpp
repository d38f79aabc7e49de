#pragma once
// The programs of the suite as a user runs them: batch mode (or the desktop windows driven by
// the script), a private home, temporary folder, script and transcript, and COM ports the
// test points at devices.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace e2e {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
    std::vector<std::string> transcript;
};

// Runs a program of the build in batch mode with a private home, temporary folder, script
// and transcript; COM ports the test does not set point at a missing device.
class Session {
public:
    Session() : tmpdir_("TMPDIR", temp_.Path()) {
        for (int port = 1; port <= 9; ++port)
            ports_[static_cast<size_t>(port - 1)].emplace(VariableName(port).c_str(),
                                                          scratch_.FilePath("no-such-device"));
    }

    void SetPort(int port, const std::string& device) {
        ports_[static_cast<size_t>(port - 1)].reset();
        ports_[static_cast<size_t>(port - 1)].emplace(VariableName(port).c_str(), device);
    }
    // A file in the session's private folder. A name that gives no path (empty, or with a
    // separator) would turn a folder + "/file" into a path at the root, shared by every run.
    std::string Scratch(const std::string& name) const {
        std::string path = scratch_.FilePath(name);
        if (path.empty()) ADD_FAILURE() << "no scratch file can be named \"" << name << "\"";
        return path;
    }
    const std::string& ScratchFolder() const { return scratch_.Path(); }
    const std::string& TempFolder() const { return temp_.Path(); }
    // The downloader's settings file in the private home.
    std::string SettingsFile() const { return home_.ConfigFolder() + "/Porter.ini"; }
    void WriteSettings(const std::string& text) {
        platform::MakeFolders(home_.ConfigFolder());
        platform_test::WriteAll(SettingsFile(), text);
    }

    // ui: the back-end ("batch", or "desktop" for the Qt windows driven by the script).
    ProgramRun Start(const std::string& program, std::vector<std::string> arguments, const std::string& script = "",
                     const std::string& ui = "batch") {
        platform_test::WriteAll(Scratch("script"), script);
        platform::DeleteFile(Scratch("transcript"));
        platform_test::ScopedEnv scriptVar("ORGANIZER_UI_SCRIPT", Scratch("script"));
        platform_test::ScopedEnv transcriptVar("ORGANIZER_UI_TRANSCRIPT", Scratch("transcript"));
        std::vector<std::string> argv{program, "--ui=" + ui};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::StandardFiles files{"/dev/null", Scratch("stdout"), Scratch("stderr")};
        ProgramRun run;
        std::string error;
        std::optional<platform::Process> process = platform::Process::Start(argv, files, &error);
        if (!process) {
            ADD_FAILURE() << "cannot start " << program << ": " << error;
            return run;
        }
        run.exitCode = process->Wait();
        run.output = platform_test::ReadAll(Scratch("stdout"));
        run.errors = platform_test::ReadAll(Scratch("stderr"));
        run.transcript = platform_test::ReadLines(Scratch("transcript"));
        return run;
    }

private:
    static std::string VariableName(int port) { return "COM" + std::to_string(port) + "_DEVICE"; }

    platform_test::ScopedHome home_;
    platform::PrivateTempFolder scratch_;
    platform::PrivateTempFolder temp_;
    platform_test::ScopedEnv tmpdir_;
    std::array<std::optional<platform_test::ScopedEnv>, 9> ports_;
};

inline std::string Program(const std::string& name) {
    return platform::ProgramFolder() + "/" + name;
}

// The front end's temporary QDT files ("TW...") left in a folder.
inline std::vector<std::string> TemporaryQdtFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("TW", 0) == 0) names.push_back(entry.path().filename());
    return names;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& piece) {
    for (const std::string& line : lines)
        if (line.find(piece) != std::string::npos) return true;
    return false;
}

}  // namespace e2e
