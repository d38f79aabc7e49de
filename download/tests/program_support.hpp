#pragma once
// Runs the real download program (through platform_test::ProgramSession) from a private
// folder next to a stand-in downloader that records its arguments and keeps a copy of the QDT
// file it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/tempfiles.hpp"
#include "platform_test/program_session.hpp"
#include "platform_test/support.hpp"

namespace dltest {

// A run as platform_test::ProgramSession reports it, and what the stand-in downloader and
// the temporary folder show afterwards.
struct ProgramRun : platform_test::ProgramRun {
    std::vector<std::string> messages;  // transcript lines of the message boxes
    std::optional<std::vector<std::string>> porterArguments;
    std::string received;                 // the QDT file the downloader was given
    std::string receivedKeys;             // the item-key file it was given with it
    std::vector<std::string> leftInTemp;  // files left in the temporary folder
};

class ProgramFolder {
public:
    // withPorter: put the stand-in downloader beside the copy of the program.
    explicit ProgramFolder(bool withPorter = true) {
        namespace fs = std::filesystem;
        const fs::path program(DOWNLOAD_PROGRAM);
        fs::copy_file(program, Path("download"));
        // The program finds the suite's shared libraries beside itself.
        for (const auto& entry : fs::directory_iterator(program.parent_path())) {
            if (entry.path().extension() == ".so")
                fs::create_symlink(entry.path(), Path(entry.path().filename().string()));
        }
        if (withPorter) {
            platform_test::WriteAll(Path("porter"),
                                    "#!/bin/sh\n"
                                    "here=${0%/*}\n"
                                    "printf '%s\\n' \"$#\" \"$@\" > \"$here/porter-arguments\"\n"
                                    "keys=; for a; do [ \"$keys\" = next ] && cp \"$a\" \"$here/received-keys\"; "
                                    "[ \"$a\" = --item-keys ] && keys=next || keys=; done\n"
                                    "for last; do :; done\n"
                                    "cp \"$last\" \"$here/received.qdt\"\n"
                                    "[ -f \"$here/porter-status\" ] && exit $(cat \"$here/porter-status\")\n"
                                    "exit 0\n");
            fs::permissions(Path("porter"), fs::perms::owner_all);
        }
    }

    std::string Path(const std::string& name) const { return folder_.FilePath(name); }

    // Porter.ini beside the program: the given lines, or the classic rules of conversion.
    void WriteSettings(const std::string& lines = "[Convert]\r\nClassic=1\r\n") const {
        platform_test::WriteAll(Path("Porter.ini"), lines);
    }

    // Runs download with the given arguments in a session of its own (private home and
    // temporary folder). A memory limit (KiB of address space) runs it through a shell's ulimit.
    ProgramRun Run(const std::vector<std::string>& arguments, int memoryLimitKb = 0) const {
        platform_test::ProgramSession session;
        std::optional<platform_test::ScopedEnv> tmpdir;
        if (!tempFolder_.empty()) tmpdir.emplace("TMPDIR", tempFolder_);
        if (!stdinFile_.empty()) session.SetStandardInput(stdinFile_);
        session.SetMemoryLimit(memoryLimitKb);
        platform::DeleteFile(Path("porter-arguments"));
        platform::DeleteFile(Path("received.qdt"));
        platform::DeleteFile(Path("received-keys"));

        ProgramRun run;
        platform_test::ProgramRun& ran = run;
        ran = session.Start(Path("download"), arguments);
        for (const auto& line : run.transcript) {
            constexpr std::string_view kMessage = "download message ";
            if (line.rfind(kMessage, 0) == 0) run.messages.push_back(line.substr(kMessage.size() - 8));
        }
        if (std::filesystem::exists(Path("porter-arguments"))) {
            run.porterArguments = platform_test::ReadLines(Path("porter-arguments"));
            run.received = platform_test::ReadAll(Path("received.qdt"));
            run.receivedKeys = platform_test::ReadAll(Path("received-keys"));
        }
        for (const auto& entry : std::filesystem::directory_iterator(session.TempFolder())) {
            run.leftInTemp.push_back(entry.path().filename().string());
        }
        return run;
    }

    // Standard input of the next runs; empty: none (/dev/null).
    void SetStandardInput(const std::string& path) { stdinFile_ = path; }
    // $TMPDIR of the next runs; empty: a fresh private folder each run.
    void SetTempFolder(const std::string& path) { tempFolder_ = path; }

private:
    platform::PrivateTempFolder folder_;
    std::string stdinFile_;
    std::string tempFolder_;
};

// The transcript line of a message box (an exclamation box unless told) with the given caption
// and text.
inline std::string MessageLine(const std::string& caption, const std::string& text,
                               const std::string& icon = "exclamation") {
    auto quote = [](const std::string& s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '\n') {
                q += "\\n";
                continue;
            }
            if (c == '"' || c == '\\') q.push_back('\\');
            q.push_back(c);
        }
        return q + "\"";
    };
    return "message caption=" + quote(caption) + " text=" + quote(text) + " icon=" + icon +
           " buttons=ok owner=none answer=ok";
}

}  // namespace dltest
