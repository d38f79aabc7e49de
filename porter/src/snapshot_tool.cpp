// Running `rvtool` for the window's snapshot commands: argument vectors, the wait, its output.
#include "porter/snapshot_tool.hpp"

#include <fstream>
#include <sstream>

#include "jex/child_wait.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/signal_cleanup.hpp"
#include "platform/tempfiles.hpp"
#include "platform/trace.hpp"

namespace porter {
namespace {

// Reads the whole file as bytes. A file that is missing or cannot be opened gives an empty string,
// just as an empty file does.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last line that holds anything: the tool says why it failed in one line at the end.
std::string LastLine(const std::string& text) {
    // Keeps the last line that holds anything other than spaces, tabs and carriage returns. For
    // example, "warning\nno organizer answered\r\n\n" gives "no organizer answered".
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    // getline splits only at '\n', so a line written with CRLF still carries its '\r' at this
    // point.
    if (!last.empty() && last.back() == '\r') last.pop_back();
    return last;
}

}  // namespace

std::string RvtoolBesideProgram() {
    return platform::ProgramFolder() + "/" + kRvtoolProgram;
}

// Each vector starts with the program path. RunTool also uses that path to name the tool when it
// fails without a message.
std::vector<std::string> SnapshotListArguments(const std::string& program) {
    return {program, "--ui=batch", "snapshots", "--json"};
}

std::vector<std::string> RestoreArguments(const std::string& program, const std::string& port,
                                          const std::string& snapshot) {
    return {program, "--ui=batch", "--port", port, "restore", snapshot, "--yes"};
}

std::vector<std::string> UndoArguments(const std::string& program, const std::string& port) {
    return {program, "--ui=batch", "--port", port, "undo", "--yes"};
}

// Sends the tool's output and error streams to files in a private temporary folder and waits while
// the user interface keeps running. It then returns the status, the whole output and a one-line
// reason.
ToolRun RunTool(CPorterUi& ui, const std::vector<std::string>& arguments, CProgressDlg* progress) {
    ToolRun run;
    platform::PrivateTempFolder folder;
    if (!folder.Valid()) {
        run.reason = "cannot make a temporary folder in " + platform::TempFolder();
        return run;
    }
    platform::StandardFiles files;
    // With no input, the tool cannot stop to read an answer from this program's terminal.
    files.input = "/dev/null";
    files.output = folder.FilePath("output");
    files.error = folder.FilePath("error");
    // The tool ends with this program, also when this program is killed.
    platform::SetEndWithParent();
    std::optional<platform::Process> child;
    {
        platform::StartingChild starting;
        child = platform::Process::Start(arguments, files, &run.reason);
        if (child) starting.Started(child->Pid());
    }
    if (!child) {
        platform::Trace("porter: %s", run.reason.c_str());
        return run;
    }
    const std::optional<int> status =
        jex::AwaitChild(ui.Ui(), *child, [progress] { return progress != nullptr && progress->Cancelled(); });
    run.cancelled = !status.has_value();
    run.status = status.value_or(-1);
    // Both files are read only after the wait, so they hold everything the tool wrote.
    run.output = FileText(files.output);
    run.reason = LastLine(FileText(files.error));
    // A tool that failed silently gets a reason naming it and its status, such as "<program> ended
    // with status 3". A cancelled run gets status -1 and keeps whatever the error file held.
    if (run.reason.empty() && !run.Succeeded() && !run.cancelled)
        run.reason = arguments.front() + " ended with status " + std::to_string(run.status);
    return run;
}

}  // namespace porter
