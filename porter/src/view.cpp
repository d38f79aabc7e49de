// The form view: start-up, the port probe, Options, and each Load's request and outcome.
#include "porter/view.hpp"

#include <algorithm>

#include "dialogs/progress_dlg.hpp"
#include "dialogs/snapshots_dlg.hpp"
#include "platform/readable.hpp"
#include "platform/serial.hpp"
#include "platform/trace.hpp"
#include "porter/doctor.hpp"

namespace porter {
namespace {

// Rows of dialog 101's table that label the display strings.
enum FormRow { kRowInformation = 4, kRowDestination = 7, kRowCategory = 10, kRowDescription = 13, kRowMemory = 15 };

}  // namespace

// Only stores the references and names. The settings and the QDT file are read in OnInitialUpdate.
CSENDADINView::CSENDADINView(CPorterUi& ui, CMainFrame& frame, ProcessWide& shared, std::string settingsFile,
                             std::optional<std::string> commandLineFile)
    : ui_(ui),
      frame_(frame),
      shared_(shared),
      settingsFile_(std::move(settingsFile)),
      commandLineFile_(std::move(commandLineFile)) {}

// Returns false, after a report and a request to close the frame, when no QDT file could be read.
// With loadFollows true, an absent chosen port is not reported here, because the Load that follows
// reports it itself.
bool CSENDADINView::OnInitialUpdate(bool loadFollows) {
    settings_ = ReadPorterSettings(settingsFile_, ui_.String(kIdsMessageCaption));
    options_ = PortOptions{settings_.port, settings_.mode, 0};
    // savedPort_ and savedLinkType_ are what SaveSettings writes back. After this point only
    // DownloadSucceeded changes them.
    savedPort_ = settings_.port;
    savedLinkType_ = settings_.linkType;
    shared_.infraredOffered = settings_.infraredOffered;
    ui_.SetMessageCaption(settings_.messageCaption);

    windowTitle_ = settings_.windowCaption.empty() ? ui_.String(kIdsDefaultTitle) : settings_.windowCaption;
    // The form is shown once before the file is read. With no file yet, FormModel leaves the
    // fields without labels.
    frame_.Show(FormModel());

    std::string missingFile;
    std::string problem;
    if (commandLineFile_) {
        qdtFile_ = std::make_unique<qdt::CQdtFile>(*commandLineFile_);
        if (!qdtFile_->Read()) {
            missingFile = qdtFile_->MissingFile();
            problem = qdtFile_->Problem();
            // A file that failed to read is dropped, so every later handler sees no file and
            // OnLoad returns at once.
            qdtFile_.reset();
        }
    }
    if (!qdtFile_) {
        // With no file named on the command line, the reason is empty and only the request to
        // specify a QDT file is shown.
        ui_.ReportWithReason(kIdsSpecifyQdt, "",
                             commandLineFile_ ? FileProblem(*commandLineFile_, missingFile, problem) : std::string(),
                             ui::Icon::Stop);
        frame_.PostClose();
        return false;
    }

    // The display strings and the converter both need the file read. The second Show then picks up
    // the strings and the labels.
    FillDisplayStrings();
    PrepareConverter();
    ProbePorts(!loadFollows);
    frame_.Show(FormModel());
    return true;
}

std::string FileProblem(const std::string& path, const std::string& missingFile, const std::string& problem) {
    if (const std::optional<platform::Unreadable> why = platform::WhyUnreadable(path)) {
        if (why->kind == platform::Unreadable::Kind::Folder) return path + " is a directory";
        return path + ": " + why->reason;
    }
    if (!missingFile.empty()) return path + ": the file " + missingFile + " named in it is missing";
    return path + " is not a QDT file" + (problem.empty() ? "" : ": " + problem);
}

void CSENDADINView::FillDisplayStrings() {
    const qdt::CQdtFile& file = *qdtFile_;
    // A BASIC file goes to " MY PROGRAMS". Any other type shows its own text with a leading space,
    // so "SCHEDULE" becomes " SCHEDULE".
    display_.destination = file.TypeText() == "BASIC" ? " MY PROGRAMS" : " " + file.TypeText();
    display_.category = " " + file.Category();
    display_.information = " " + file.Title();
    display_.description = file.Description();
    display_.requiredMemory = qdt::RequiredMemoryText(file.DataSize());
    display_.hidden.clear();
}

void CSENDADINView::PrepareConverter() {
    // Records for an RV organizer; user files and programs never go that way.
    int type = qdtFile_->TypeCode();
    // converter_ stays null for these two types and when Open fails. RequestFor passes that null
    // on to the Load.
    if (type == kTypeUserFile || type == kTypePrograms) return;
    converter_ = std::make_unique<qdt::CQdtToRv>();
    if (!converter_->Open(type, qdtFile_->DataBuffer())) converter_.reset();
}

void CSENDADINView::ProbePorts(bool reportChosen) {
    // Probes from the highest port down to COM1 and traces each result with its open failure.
    for (int port = kPortCount; port >= 1; --port) {
        platform::OpenFailure failure;
        bool present = platform::TestPort(PortName(port), &failure);
        platform::Trace("porter: %s %s%s%s", PortName(port).c_str(), present ? "present" : "absent",
                        present ? "" : ": ", present ? "" : failure.message.c_str());
        // The chosen port stays marked available even when absent, so Options can still offer it.
        // The report appears only when the caller asks for it.
        if (!present && port == options_.port) {
            if (reportChosen) ui_.ReportWithReason(kIdsPortNotAvailable, PortName(port), failure.message);
            present = true;  // stays selectable
        }
        // portAvailable_ is indexed from 0, so COM1 is element 0.
        portAvailable_[static_cast<size_t>(port - 1)] = present;
    }
}

void CSENDADINView::OnOptions() {
    // With no port at all the list would be empty: say first how to name one.
    if (std::find(portAvailable_.begin(), portAvailable_.end(), true) == portAvailable_.end()) ReportNoSerialPort();
    COptionsDlg dialog(ui_, portAvailable_, settings_.infraredOffered);
    dialog.load = {settings_.snapshot, settings_.verify, settings_.update, settings_.batchPut};
    // The doctor runs on whatever port the dialog passes, using the timeouts from the settings.
    dialog.SetDoctor([this](int port) {
        return DoctorText(RunDoctor(ui_.Ui(), port, {.rvMs = settings_.rvTimeoutMs, .jexMs = settings_.jexTimeoutMs}));
    });
    if (!dialog.DoModal(options_, ui_.MainWindow())) return;
    // The next Load goes as chosen, and so does every later run.
    const PorterSettings before = settings_;
    settings_.snapshot = dialog.load.snapshot;
    settings_.verify = dialog.load.verify;
    settings_.update = dialog.load.update;
    settings_.batchPut = dialog.load.batchPut;
    // If the write fails, the new Load switches still apply for the rest of this session.
    if (!WriteLoadSettings(settingsFile_, settings_, before))
        ui_.MessageText(settingsFile_ + ": the options could not be saved there; they hold until the program ends.",
                        ui::Icon::Exclamation, ui_.MainWindow(), ui_.MessageCaption());
}

// Runs the snapshot listing with no progress dialog, so it cannot be cancelled. Returns no value,
// after a report, when the tool fails or its output does not parse.
std::optional<std::vector<SnapshotEntry>> CSENDADINView::ListSnapshots() {
    const ToolRun run = RunTool(ui_, SnapshotListArguments(rvtool_), nullptr);
    std::optional<std::vector<SnapshotEntry>> entries;
    if (run.Succeeded()) entries = ParseSnapshotList(run.output);
    if (!entries)
        ui_.ReportWithReason(kIdsSnapshotsUnreadable, "",
                             run.Succeeded() ? rvtool_ + " snapshots: output not understood" : run.reason);
    return entries;
}

void CSENDADINView::OnSnapshots() {
    const std::optional<std::vector<SnapshotEntry>> entries = ListSnapshots();
    if (!entries) return;
    if (entries->empty()) {
        ui_.Report(kIdsNoSnapshots, ui::Icon::Information);
        return;
    }
    CSnapshotsDlg dialog(ui_);
    for (const SnapshotEntry& entry : *entries) dialog.lines.push_back(SnapshotLine(entry));
    const std::optional<size_t> chosen = dialog.DoModal(ui_.MainWindow());
    if (!chosen) return;
    // chosen indexes entries directly, because the dialog lines were added in the same order.
    const SnapshotEntry& entry = (*entries)[*chosen];
    if (entry.damaged) {
        ui_.ReportWithReason(kIdsRestoreFailed, "", entry.name + ": " + entry.reason);
        return;
    }
    if (!ui_.Confirm(FormatText(ui_.String(kIdsRestoreConfirm), entry.time))) return;
    // The port is resolved only after the confirmation, so the question is asked even when there
    // is no port.
    const int port = LoadPort();
    if (port < 0) {
        ReportNoSerialPort();
        return;
    }
    RunRestore(RestoreArguments(rvtool_, PortName(port), entry.name), entry.time);
}

// For undo, rvtool itself picks the snapshot. The window only builds the confirmation from the
// newest snapshot of each organizer.
void CSENDADINView::OnUndo() {
    const std::optional<std::vector<SnapshotEntry>> entries = ListSnapshots();
    if (!entries) return;
    const int port = LoadPort();
    if (port < 0) {
        ReportNoSerialPort();
        return;
    }
    // Which organizer is on the port only rvtool finds out: the question names the newest
    // snapshot of each organizer. Without any, rvtool's own refusal says why nothing happens.
    std::vector<SnapshotEntry> newest = NewestPerOrganizer(*entries);
    std::erase_if(newest, [](const SnapshotEntry& entry) { return entry.damaged; });
    std::string time;
    // time is set only when exactly one organizer remains, so that RunRestore can name it. With
    // several organizers the plain undone message follows. With none, no question is asked and
    // rvtool runs anyway.
    if (newest.size() == 1) {
        time = newest.front().time;
        if (!ui_.Confirm(FormatText(ui_.String(kIdsRestoreConfirm), time))) return;
    } else if (newest.size() > 1) {
        std::string each;
        for (const SnapshotEntry& entry : newest)
            each += (each.empty() ? "" : "\n") + entry.organizer + ": " + entry.time;
        if (!ui_.Confirm(FormatText(ui_.String(kIdsUndoConfirmEach), each))) return;
    }
    RunRestore(UndoArguments(rvtool_, PortName(port)), time);
}

void CSENDADINView::RunRestore(const std::vector<std::string>& arguments, const std::string& time) {
    ToolRun run;
    {
        // The progress dialog lives only for the run, so it is gone before any message box
        // appears.
        CProgressDlg progress(ui_);
        progress.Create(ui_.MessageCaption(), ui_.MainWindow());
        progress.SetStatus(CProgressDlg::kStatusOnly, kIdsRestore);
        run = RunTool(ui_, arguments, &progress);
    }
    // Cancel ends it without a message, as it ends a Load.
    if (run.cancelled) return;
    // On success, the message names the restored snapshot's time when one is known; otherwise it
    // says undone.
    if (!run.Succeeded())
        ui_.ReportWithReason(kIdsRestoreFailed, "", run.reason);
    else if (!time.empty())
        ui_.ReportWith(kIdsRestored, time, ui::Icon::Information);
    else
        ui_.Report(kIdsUndone, ui::Icon::Information);
}

void CSENDADINView::OnLoad() {
    // Cleared first, so a Load that stops at any check counts as incomplete. Only
    // DownloadSucceeded sets it again.
    lastLoadComplete_ = false;
    if (!qdtFile_) return;
    // Reset so that an earlier outcome does not carry over when this run stops early.
    shared_.sameFile = false;
    if (!qdtFile_->Alert().empty())
        ui_.MessageText(qdtFile_->Alert(), ui::Icon::Exclamation, ui_.MainWindow(), ui_.MessageCaption());
    const int port = LoadPort();
    if (port < 0) {
        ReportNoSerialPort();
        return;
    }
    // A first run takes the port it found as the current one, as OK in Options would.
    options_.port = port;
    // The port is tested again here because the start-up probe may be stale, and an absent chosen
    // port was left marked available.
    if (platform::OpenFailure failure; !platform::TestPort(PortName(options_.port), &failure)) {
        ui_.ReportWithReason(kIdsPortNotAvailable, PortName(options_.port), failure.message);
        return;
    }
    // Without a load command, nothing runs and no message is shown.
    if (!loadCommand_) return;
    CProgressDlg progress(ui_);
    progress.Create(ui_.MessageCaption(), ui_.MainWindow());
    // The request holds references to the file, the settings, the progress dialog and the shared
    // lock. The call must finish before the dialog is destroyed.
    const LoadOutcome outcome = loadCommand_(RequestFor(progress));
    // The dialog goes before the final message so that the main window owns it.
    progress.Destroy();
    ShowOutcome(outcome);
}

LoadRequest CSENDADINView::RequestFor(CProgressDlg& progress) {
    return LoadRequest{*qdtFile_,      converter_.get(), options_.port,        options_.mode,     options_.telIndex,
                       savedLinkType_, settings_,        display_.destination, display_.category, ui_,
                       progress,       shared_.lock};
}

void CSENDADINView::ShowOutcome(const LoadOutcome& outcome) {
    shared_.sameFile = outcome.sameFile;
    // After "Same file exists!" the Load has said all there is to say.
    if (!outcome.sameFile) {
        // Only a refused Load and a completed Load show a message here. Any other result ends
        // silently.
        if (outcome.result == kLoadRefused) {
            ui_.Report(kIdsOutOfMemory);
        } else if (outcome.result == kLoadDone) {
            ui_.Report(kIdsDownloadComplete, ui::Icon::Information);
            DownloadSucceeded(outcome.linkType);
        }
    }
    // A second Load starts again from the data section as read.
    qdtFile_->ReleaseConvertedBuffer();
}

// Returns the chosen port, then the first port found at start-up, then the first whose device
// resolves now, and -1 otherwise. For example, with options_.port at -1 and only COM3 found, it
// returns 3.
int CSENDADINView::LoadPort() const {
    if (options_.port != -1) return options_.port;
    for (int port = 1; port <= kPortCount; ++port)
        if (portAvailable_[static_cast<size_t>(port - 1)]) return port;
    // Nothing answered at start-up: a device named since still counts.
    for (int port = 1; port <= kPortCount; ++port)
        if (!platform::ResolvePort(PortName(port)).device.empty()) return port;
    return -1;
}

void CSENDADINView::ReportNoSerialPort() {
    ui_.MessageText(
        "No serial port was found.\nConnect the cable, or name the device of a port: "
        "COM1_DEVICE=/dev/ttyUSB0 in the environment, or COM1=/dev/ttyUSB0 in "
        "section [Ports] of " +
            settingsFile_ + ", or --port /dev/ttyUSB0 for one run.",
        ui::Icon::Exclamation, ui_.MessageOwner(), ui_.MessageCaption());
}

// Writes savedPort_, not options_.port, so a port chosen for one run is kept only after a
// completed download. The mode is written as it is currently set.
bool CSENDADINView::SaveSettings() const {
    return WritePorterSettings(settingsFile_, savedPort_, options_.mode, savedLinkType_);
}

void CSENDADINView::DownloadSucceeded(int linkType) {
    savedPort_ = options_.port;
    savedLinkType_ = linkType;
    lastLoadComplete_ = true;
}

// Rebuilds the form from the resource template on each call, putting the display_ values into
// their controls.
ui::DialogTemplate CSENDADINView::FormModel() const {
    CResources& texts = ui_.Resources();
    ui::DialogTemplate form = MainFormTemplate(texts, windowTitle_);
    // Each value with the label beside it; the fields are listed once a file is shown.
    auto field = [&](uint32_t id, int labelRow, const std::string& value) {
        // Each id must exist in the template, because the result of Find is dereferenced without a
        // check.
        ui::DialogControl& control = *form.Find(id);
        control.text = value;
        if (qdtFile_) control.label = texts.DialogText(kDialogForm, labelRow);
    };
    field(kIdcInformation, kRowInformation, display_.information);
    field(kIdcDestination, kRowDestination, display_.destination);
    field(kIdcCategory, kRowCategory, display_.category);
    field(kIdcDescription, kRowDescription, display_.description);
    field(kIdcRequiredMemory, kRowMemory, display_.requiredMemory);
    return form;
}

}  // namespace porter
