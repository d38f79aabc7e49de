#pragma once
// Runs the real porter program in batch mode with a private home, a script and a
// transcript, and COM1..COM9 pointed at devices the test chooses (missing by default).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"
#include "ui/ui.hpp"

namespace porter_test {

struct PorterResult {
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

class PorterRunner {
public:
    PorterRunner() {
        for (int port = 1; port <= 9; ++port)
            ports_[static_cast<size_t>(port - 1)] = std::make_unique<platform_test::ScopedEnv>(
                VariableName(port).c_str(), scratch_.FilePath("no-such-device"));
    }

    // Points COM<port> at a device.
    void SetPort(int port, const std::string& device) {
        // The old value goes first: its destructor restores what was there before it.
        ports_[static_cast<size_t>(port - 1)].reset();
        ports_[static_cast<size_t>(port - 1)] =
            std::make_unique<platform_test::ScopedEnv>(VariableName(port).c_str(), device);
    }
    // The settings file porter uses here, and a file in the scratch folder.
    std::string SettingsFile() const { return home_.ConfigFolder() + "/Porter.ini"; }
    void WriteSettings(const std::string& text) {
        platform::MakeFolders(home_.ConfigFolder());
        platform_test::WriteAll(SettingsFile(), text);
    }
    std::string Scratch(const std::string& name) const { return scratch_.FilePath(name); }

    PorterResult Run(const std::vector<std::string>& arguments, const std::string& script = "") {
        return RunProgram(platform::ProgramFolder() + "/porter", arguments, script);
    }

    // Another program of the suite that starts porter; both answer the same script.
    PorterResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& script = "") {
        platform_test::WriteAll(scratch_.FilePath("script"), script);
        platform::DeleteFile(scratch_.FilePath("transcript"));
        platform_test::ScopedEnv scriptVar(ui::kScriptVariable, scratch_.FilePath("script"));
        platform_test::ScopedEnv transcriptVar(ui::kTranscriptVariable, scratch_.FilePath("transcript"));
        std::vector<std::string> argv{program, "--ui=batch"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::StandardFiles files{"/dev/null", scratch_.FilePath("stdout"), scratch_.FilePath("stderr")};
        PorterResult result;
        std::optional<platform::Process> process = platform::Process::Start(argv, files);
        if (!process) return result;
        result.exitCode = process->Wait();
        result.output = platform_test::ReadAll(scratch_.FilePath("stdout"));
        result.errors = platform_test::ReadAll(scratch_.FilePath("stderr"));
        result.transcript = platform_test::ReadLines(scratch_.FilePath("transcript"));
        return result;
    }

private:
    static std::string VariableName(int port) { return "COM" + std::to_string(port) + "_DEVICE"; }

    platform_test::ScopedHome home_;
    platform::PrivateTempFolder scratch_;
    std::array<std::unique_ptr<platform_test::ScopedEnv>, 9> ports_;
};

// A QDT file of contacts with a description of two lines and a data section of dataBytes
// bytes (line ends and end byte included, at least 8).
inline std::string ContactsQdt(size_t dataBytes = 13, const std::string& alert = "") {
    std::string line(dataBytes - 3, 'x');
    std::string text =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n<TITLE>\r\nPhone list\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nWork\r\n</CATEGORY>\r\n<DESCRIPTION>\r\nFriends\r\nand family\r\n</DESCRIPTION>\r\n";
    if (!alert.empty()) text += "<ALERT>\r\n" + alert + "\r\n</ALERT>\r\n";
    return text + "<DATA>\r\n" + line + "\r\n</DATA>\r\n";
}

// A schedule QDT file whose data section an RV converter accepts.
inline std::string ScheduleQdt() {
    return "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nSCHEDULE\r\n</DATA TYPE>\r\n<TITLE>\r\nDates\r\n</TITLE>\r\n"
           "<CATEGORY>\r\nHome\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n"
           "\"I\",\"ATTR\",\"TIM1\",\"MEM1\"\r\n\"T\",\"ATTRIBUTE\",\"START TIME\",\"DESCRIPTION\"\r\n"
           "\"D\",\" \",\"199912311530  \",\"Meeting\"\r\n</DATA>\r\n";
}

}  // namespace porter_test
