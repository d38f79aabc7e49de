#pragma once
// Runs a program of the suite as a user would, in batch mode (or the desktop windows driven
// by the script): a private home, temporary folder, user-interface script and transcript,
// and COM1..COM9 pointed at devices the test chooses (a missing device by default).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace platform_test {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
    std::vector<std::string> transcript;

    bool TranscriptHas(const std::string& piece) const {
        for (const std::string& line : transcript)
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

class ProgramSession {
public:
    ProgramSession() : tmpdir_("TMPDIR", temp_.Path()) {
        for (int port = 1; port <= 9; ++port) SetPort(port, scratch_.FilePath("no-such-device"));
    }

    // Points COM<port> at a device.
    void SetPort(int port, const std::string& device) {
        // The old value goes first: its destructor restores what was there before it.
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
    // Standard input of the runs that follow: a file to read, or /dev/null (the default).
    void SetStandardInput(const std::string& path) { input_ = path; }
    // A limit on the address space of the runs that follow, in KiB (0: none); a shell sets it
    // with ulimit and then becomes the program.
    void SetMemoryLimit(int kib) { memoryLimitKib_ = kib; }
    // The downloader's settings file in the private home.
    std::string SettingsFile() const { return home_.ConfigFolder() + "/Porter.ini"; }
    void WriteSettings(const std::string& text) {
        platform::MakeFolders(home_.ConfigFolder());
        WriteAll(SettingsFile(), text);
    }

    // Runs `program --ui=<ui> arguments...` to its end; the script answers its questions.
    // ui: the back-end ("batch", or "desktop" for the Qt windows driven by the script).
    ProgramRun Start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& script = "", const std::string& ui = "batch") {
        std::optional<platform::Process> process = Launch(program, arguments, script, ui);
        return process ? Finish(*process) : ProgramRun{};
    }

    // The same in two halves, for a test that acts on the program while it runs (one at a time).
    std::optional<platform::Process> Launch(const std::string& program, const std::vector<std::string>& arguments,
                                            const std::string& script = "", const std::string& ui = "batch") {
        WriteAll(Scratch("script"), script);
        platform::DeleteFile(Scratch("transcript"));
        ScopedEnv scriptVar("ORGANIZER_UI_SCRIPT", Scratch("script"));
        ScopedEnv transcriptVar("ORGANIZER_UI_TRANSCRIPT", Scratch("transcript"));
        std::vector<std::string> argv;
        if (memoryLimitKib_ > 0)
            argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(memoryLimitKib_) + " && exec \"$0\" \"$@\""};
        argv.push_back(program);
        argv.push_back("--ui=" + ui);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::StandardFiles files{input_, Scratch("stdout"), Scratch("stderr")};
        std::string error;
        std::optional<platform::Process> process = platform::Process::Start(argv, files, &error);
        if (!process) ADD_FAILURE() << "cannot start " << program << ": " << error;
        return process;
    }
    ProgramRun Finish(platform::Process& process) {
        ProgramRun run;
        run.exitCode = process.Wait();
        run.output = ReadAll(Scratch("stdout"));
        run.errors = ReadAll(Scratch("stderr"));
        run.transcript = ReadLines(Scratch("transcript"));
        return run;
    }

private:
    static std::string VariableName(int port) { return "COM" + std::to_string(port) + "_DEVICE"; }

    ScopedHome home_;
    platform::PrivateTempFolder scratch_;
    platform::PrivateTempFolder temp_;
    ScopedEnv tmpdir_;
    std::array<std::optional<ScopedEnv>, 9> ports_;
    std::string input_ = "/dev/null";
    int memoryLimitKib_ = 0;
};

// A program of the build, beside the test programs.
inline std::string Program(const std::string& name) {
    return platform::ProgramFolder() + "/" + name;
}

}  // namespace platform_test
