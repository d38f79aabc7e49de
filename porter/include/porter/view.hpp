#pragma once
// The downloader's form view: owns everything of a run (the opened QDT file, the record
// converter, the port settings) and answers the form's three buttons.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/frame.hpp"
#include "dialogs/options_dlg.hpp"
#include "dialogs/porter_ui.hpp"
#include "porter/load_command.hpp"
#include "porter/settings.hpp"
#include "porter/snapshot_tool.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"

namespace porter {

// Why a file named on the command line gives no QDT file: the system's reason, "is a
// directory", the file a program download names that is missing, or "is not a QDT file"
// with where and why the reader refused it (CQdtFile::Problem).
std::string FileProblem(const std::string& path, const std::string& missingFile, const std::string& problem);

// Values that live for the whole process: the view's, and the lock it lends each Load for
// the download thread.
struct ProcessWide {
    bool sameFile = false;        // the organizer answered that a program file exists
    bool infraredOffered = true;  // "Commport"/"GX7IR"
    std::mutex lock;              // between the view and the download thread
};

// The display strings of the form.
struct DisplayStrings {
    std::string requiredMemory;  // 1013
    std::string destination;     // 1026
    std::string category;        // 1027
    std::string information;     // 1019 (the title)
    std::string description;     // 1032
    std::string hidden;          // 1041, always empty
};

// The downloader's form view (its name is the one the program has always had): it owns the
// run, answers the form's buttons, builds each Load's request and shows its outcome.
class CSENDADINView {
public:
    CSENDADINView(CPorterUi& ui, CMainFrame& frame, ProcessWide& shared, std::string settingsFile,
                  std::optional<std::string> commandLineFile);
    CSENDADINView(const CSENDADINView&) = delete;
    CSENDADINView& operator=(const CSENDADINView&) = delete;

    // View start-up: settings, title, the file, display strings, the converter, the port
    // probe. False when the program must close (no readable file). loadFollows: a Load starts
    // at once, and its own port test says what is wrong with the port (said once, not twice).
    bool OnInitialUpdate(bool loadFollows = false);

    // "&Options...": the Options dialog on the current options; OK writes the Load choices
    // to the settings file at once.
    void OnOptions();
    // "&Load": the steps before the organizer is contacted (alert text, the port to use and
    // its test), then the progress dialog and the Load installed with SetLoadCommand on a
    // request for this Load; after it the dialog closes and the outcome is shown.
    void OnLoad();
    // "S&napshots...": the snapshots listed by rvtool, and the one chosen restored through the
    // port a Load would use, after a question.
    void OnSnapshots();
    // "&Undo last Load...": the organizer on that port back to its newest snapshot, after a
    // question that names it.
    void OnUndo();

    // Whether the last Load ended with "Download Complete".
    bool LastLoadComplete() const { return lastLoadComplete_; }
    using LoadCommand = std::function<LoadOutcome(const LoadRequest&)>;
    void SetLoadCommand(LoadCommand command) { loadCommand_ = std::move(command); }

    // The close handler's part: writes the three settings back.
    bool SaveSettings() const;

    // After a successful download over this link type: the port and the link type become
    // the ones written back on close.
    void DownloadSucceeded(int linkType);

    // The port a Load uses: the current port, or on a first run (no port chosen yet) the one
    // the Options dialog would preselect; -1 when no COM name stands for a device.
    int LoadPort() const;

    ui::DialogTemplate FormModel() const;
    const std::string& WindowTitle() const { return windowTitle_; }
    const DisplayStrings& Display() const { return display_; }

    // The state of the run, as the form and the close handler see it.
    const qdt::CQdtFile* QdtFile() const { return qdtFile_.get(); }
    const qdt::CQdtToRv* Converter() const { return converter_.get(); }
    const PortOptions& Options() const { return options_; }
    int SavedPort() const { return savedPort_; }
    const std::array<bool, kPortCount>& PortAvailable() const { return portAvailable_; }

private:
    LoadRequest RequestFor(CProgressDlg& progress);
    // The final message of a Load and what a success leaves behind.
    void ShowOutcome(const LoadOutcome& outcome);
    void FillDisplayStrings();
    void PrepareConverter();
    void ProbePorts(bool reportChosen);
    void ReportNoSerialPort();
    // The snapshots as rvtool lists them; nothing (after saying why) when they cannot be read.
    std::optional<std::vector<SnapshotEntry>> ListSnapshots();
    // Runs rvtool on the organizer under a progress dialog and says how it ended.
    void RunRestore(const std::vector<std::string>& arguments, const std::string& time);

    CPorterUi& ui_;
    CMainFrame& frame_;
    ProcessWide& shared_;
    std::string settingsFile_;
    std::optional<std::string> commandLineFile_;

    PorterSettings settings_;
    PortOptions options_;
    int savedPort_ = -1;
    int savedLinkType_ = kLinkRv;
    std::array<bool, kPortCount> portAvailable_{};
    std::string windowTitle_;
    DisplayStrings display_;
    std::unique_ptr<qdt::CQdtFile> qdtFile_;
    std::unique_ptr<qdt::CQdtToRv> converter_;
    LoadCommand loadCommand_;
    std::string rvtool_ = RvtoolBesideProgram();
    bool lastLoadComplete_ = false;
};

}  // namespace porter
