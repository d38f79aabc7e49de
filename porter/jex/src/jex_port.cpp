// CJexPort: opening and reports, the identification probe, and the session's host: Cancel
// through the progress dialog, status texts, the bar, and the message a command's end calls for.
#include "jex/jex_port.hpp"

namespace jex {

// Builds the port around the shared UI only; the line stays closed and no progress dialog exists
// until OpenForJex or OpenForTest is called.
CJexPort::CJexPort(porter::CPorterUi& ui) : ui_(ui) {}

// Releases the two things the port can hold, the line and the progress dialog that OpenForJex
// creates.
CJexPort::~CJexPort() {
    Close();
    DestroyProgress();
}

bool CJexPort::OpenForJex(int port, int mode, const std::string& caption) {
    // Clearing first keeps an open failure from an earlier call from being reported again by
    // Report below.
    ClearError();
    // A second call leaves an already open session alone and only makes sure the progress dialog
    // exists, so the result is whether the line is open now.
    if (!IsOpen()) {
        portName_ = porter::PortName(port);
        session_.OpenForJex(portName_, mode);
    }
    CreateProgress(caption);
    Report();
    return IsOpen();
}

bool CJexPort::OpenForTest(int port) {
    ClearError();
    portName_ = porter::PortName(port);
    // Opens without the JEX line settings and without a progress dialog; only a failure goes to
    // Report, which then names the port.
    if (session_.OpenForTest(portName_)) return true;
    Report();
    return false;
}

void CJexPort::Report() {
    // A queued message wins over the open-failure report, and it is cleared before it is shown, so
    // each queued message is shown at most once.
    if (pendingMessage_ != 0) {
        uint32_t id = pendingMessage_;
        pendingMessage_ = 0;
        ui_.Report(id);
    } else if (ErrorCode() == kErrorOpenFailed) {
        ui_.ReportWith(porter::kIdsPortNotAvailable, portName_);
    }
}

void CJexPort::CreateProgress(const std::string& caption) {
    if (Progress() != nullptr) return;
    progress_ = std::make_unique<porter::CProgressDlg>(ui_);
    progress_->Create(caption, ui_.MainWindow());
}

void CJexPort::DestroyProgress() {
    if (!progress_) return;
    progress_->Destroy();
    progress_.reset();
}

bool CJexPort::WaitForInput(uint32_t timeoutMs) {
    const bool arrived = session_.AwaitInput(timeoutMs);
    // A timed-out wait queues the could-not-connect message unless the wait ended through Cancel,
    // and Report shows it at once.
    if (!arrived && ErrorCode() != kErrorCancelled) pendingMessage_ = porter::kIdsCouldNotConnect;
    Report();
    return arrived;
}

bool CJexPort::ProbeJex(int port, int mode, uint32_t dockingTimeoutMs, const std::string& caption) {
    if (!IsOpen() && !OpenForJex(port, mode, caption)) return false;
    session_.SetMode(mode);
    // Infrared gets the fixed probe time and accepts any input; docking waits up to the caller's
    // timeout for an identification call. A failed probe closes the line, so the next probe opens
    // it again.
    const bool found =
        mode == kInfrared ? WaitForInput(kJexTimings.infraredProbeMs) : session_.ProbeDocking(dockingTimeoutMs);
    if (!found) Close();
    return found;
}

// ---------------------------------------------------------------------------------------------
// The session's host

bool CJexPort::UserCancelled() {
    // Without a progress dialog there is no Cancel button, so the UI's messages are pumped to keep
    // the window responsive and the answer is no.
    if (porter::CProgressDlg* progress = Progress()) return progress->Cancelled();
    ui_.PumpMessages();
    return false;
}

void CJexPort::ShowStatus(SessionStep step, bool bar, uint32_t total) {
    uint32_t id = 0;
    switch (step) {
        case SessionStep::ReceiveStart:
            id = porter::kIdsReceiveStart;
            break;
        case SessionStep::SystemInformation:
            id = porter::kIdsReceiveJexAll;
            break;
        case SessionStep::SetBaud:
            id = porter::kIdsSetBaud;
            break;
        case SessionStep::Reset:
            id = porter::kIdsReset;
            break;
        case SessionStep::Download:
            id = porter::kIdsDownload;
            break;
        case SessionStep::CategoryBox:
            id = porter::kIdsReceiveCategory;
            break;
    }
    // The bar mode gives the dialog total as the range for later Step calls; with no dialog the
    // status is dropped.
    if (porter::CProgressDlg* progress = Progress())
        progress->SetStatus(bar ? porter::CProgressDlg::kBar : porter::CProgressDlg::kStatusOnly, id, total);
}

void CJexPort::ShowProgress(uint32_t done) {
    if (porter::CProgressDlg* progress = Progress()) progress->Step(done);
}

void CJexPort::Ended(CommandEnd end) {
    switch (end) {
        case CommandEnd::Done:
            break;
        case CommandEnd::Failed:
            // Nothing to say after a Cancel.
            if (ErrorCode() != kErrorCancelled) pendingMessage_ = porter::kIdsComPortError;
            break;
        case CommandEnd::OrganizerHasFile:
            // The same-file notice is shown directly and returns before Report, so a message
            // already queued stays queued.
            ui_.MessageString(porter::kIdsSameFile, ui::Icon::Exclamation, ui_.MainWindow(), ui_.MessageCaption());
            return;
    }
    Report();
}

}  // namespace jex
