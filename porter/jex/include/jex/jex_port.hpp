#pragma once
// CJexPort: the downloader's JEX port. It runs a JexSession for the Load and the
// identification and is the session's host: the progress dialog and its Cancel, the status
// and message texts, the port's name and the reports.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "jex/jex_session.hpp"

namespace jex {

class CJexPort final : private SessionHost {
public:
    explicit CJexPort(porter::CPorterUi& ui);
    ~CJexPort() override;
    CJexPort(const CJexPort&) = delete;
    CJexPort& operator=(const CJexPort&) = delete;

    // The link to the organizer.
    JexSession& Session() { return session_; }
    // Waits of the infrared replies, in minutes ("Commport"/"DM_IrDA_OK_TIMEOUT" and
    // "Commport"/"GX_IrDA_WSYSERROR_TIMEOUT").
    void SetInfraredWaits(int dmReplyMinutes, int gxErrorQueryMinutes) {
        session_.SetInfraredWaits(dmReplyMinutes, gxErrorQueryMinutes);
    }

    // --- the port ---------------------------------------------------------------------------
    const std::string& PortName() const { return portName_; }
    // Opens at the JEX settings (when closed), keeps the mode, creates the progress dialog
    // with the caption when there is none, then reports. True when the port is open.
    bool OpenForJex(int port, int mode, const std::string& caption);
    // Opens without settings; failure is error 999 (reported).
    bool OpenForTest(int port);
    void Close() { session_.Close(); }
    bool IsOpen() const { return session_.IsOpen(); }
    int Mode() const { return session_.Mode(); }
    int32_t ErrorCode() const { return session_.ErrorCode(); }
    uint32_t PendingMessage() const { return pendingMessage_; }
    void ClearError() {
        session_.ClearError();
        pendingMessage_ = 0;
    }
    // Shows the pending message, or 61239 after a failed open; otherwise nothing.
    void Report();
    // Whether the line failed for good (hang-up, device error): no later wait can succeed.
    bool LineBroken() const { return session_.LineBroken(); }
    // What went over the line since the port opened, and the pauses the exchanges made.
    uint64_t BytesRead() const { return session_.Line().BytesRead(); }
    uint64_t BytesWritten() const { return session_.Line().BytesWritten(); }
    uint64_t PausedMs() const { return session_.PausedMs(); }

    // --- the progress dialog ----------------------------------------------------------------
    // The Load's own progress dialog, when the Load made one (not owned); otherwise the port
    // makes one when it opens for JEX.
    void AttachProgress(porter::CProgressDlg* progress) { attached_ = progress; }
    void CreateProgress(const std::string& caption);
    void DestroyProgress();
    porter::CProgressDlg* Progress() { return attached_ != nullptr ? attached_ : progress_.get(); }
    // Pumps the user interface; true (and error -1) once the user pressed Cancel.
    bool CancelRequested() { return session_.CancelRequested(); }

    // --- identification ---------------------------------------------------------------------
    // Waits until a byte is queued; on time-out 61253 is pending (unless cancelled); reports.
    bool WaitForInput(uint32_t timeoutMs);
    // The JEX attempt of identification on an open (or newly opened) port; on failure the
    // port is closed.
    bool ProbeJex(int port, int mode, uint32_t dockingTimeoutMs, const std::string& caption);

    // --- the organizer's commands (JexSession's, reported here) ------------------------------
    bool ReceiveStartBlock() { return session_.ReceiveStartBlock(); }
    bool ReceiveSystemInformation(std::string& info) { return session_.ReceiveSystemInformation(info); }
    bool SetBaud(uint32_t rate) { return session_.SetBaud(rate); }
    int Memory() { return session_.Memory(); }
    bool Reset() { return session_.Reset(); }
    int Download(std::string_view payload) { return session_.Download(payload); }
    int SendBoxFile(std::string_view boxFile) { return session_.SendBoxFile(boxFile); }
    bool ReceiveCategoryBox(const std::string& boxName, bool gx, std::string& box) {
        return session_.ReceiveCategoryBox(boxName, gx, box);
    }
    bool SendCategoryBox(std::string_view box) { return session_.SendCategoryBox(box); }
    // 1 sent; 0 a file refused or unreadable, or the organizer already holds it (*sameFile
    // set; it has then been reset and the user told); -1 a failed exchange, already reported.
    int SendProgramFiles(const qdt::CQdtFile& file, bool* sameFile) {
        return session_.SendProgramFiles(file, sameFile);
    }

private:
    bool UserCancelled() override;
    void ShowStatus(SessionStep step, bool bar, uint32_t total) override;
    void ShowProgress(uint32_t done) override;
    void Ended(CommandEnd end) override;

    porter::CPorterUi& ui_;
    JexSession session_{*this};
    std::string portName_;
    uint32_t pendingMessage_ = 0;
    std::unique_ptr<porter::CProgressDlg> progress_;
    porter::CProgressDlg* attached_ = nullptr;
};

}  // namespace jex
