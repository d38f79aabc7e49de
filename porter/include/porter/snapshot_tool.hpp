#pragma once
// The snapshots of RV organizers from the window: `rvtool` beside this program lists them and
// puts one back, run as a child while the window stays alive.
#include <string>
#include <vector>

#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "porter/snapshot_list.hpp"

namespace porter {

inline constexpr const char* kRvtoolProgram = "rvtool";

// The tool beside the running program, never one found elsewhere.
std::string RvtoolBesideProgram();

// How a run of the tool ended.
struct ToolRun {
    bool cancelled = false;  // the progress dialog's Cancel ended it
    int status = -1;         // its exit status; -1 when it could not be started
    std::string output;      // its standard output
    std::string reason;      // the last line of its standard error (its one-line reason)

    bool Succeeded() const { return !cancelled && status == 0; }
};

// The tool's argument vectors (no shell, so nothing in them is ever interpreted).
std::vector<std::string> SnapshotListArguments(const std::string& program);
std::vector<std::string> RestoreArguments(const std::string& program, const std::string& port,
                                          const std::string& snapshot);
std::vector<std::string> UndoArguments(const std::string& program, const std::string& port);

// Runs the tool and waits for it with the window alive; the progress dialog's Cancel (when
// one is given) kills it. Its output is caught in a private folder that goes afterwards.
ToolRun RunTool(CPorterUi& ui, const std::vector<std::string>& arguments, CProgressDlg* progress);

}  // namespace porter
