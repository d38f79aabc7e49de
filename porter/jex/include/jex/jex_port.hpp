#pragma once
// CJexPort: the COM port of a JEX organizer. Opening at the JEX settings, the waits on
// deadlines, the error code and the pending message, the two framings (checksummed
// blocks over the docking station, raw writes and framed replies over infrared) and, on top
// of them, the organizer's text commands and the program-file transfer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "jex/jex_codec.hpp"
#include "jex/jex_line.hpp"
#include "porter/porter_ui.hpp"
#include "porter/progress_dlg.hpp"

class CQdtFile;

namespace jex {

enum PortMode { kDocking = 0, kInfrared = 1 };

// Error codes of the port object.
inline constexpr int32_t kErrorNone = 0;
inline constexpr int32_t kErrorCancelled = -1;
inline constexpr int32_t kErrorOpenFailed = 999;

inline constexpr size_t kInfraredPiece = 512;

class CJexPort {
public:
    explicit CJexPort(porter::CPorterUi& ui);
    ~CJexPort();
    CJexPort(const CJexPort&) = delete;
    CJexPort& operator=(const CJexPort&) = delete;

    // Waits of the infrared replies, in minutes ("Commport"/"DM_IrDA_OK_TIMEOUT" and
    // "Commport"/"GX_IrDA_WSYSERROR_TIMEOUT").
    void SetInfraredWaits(int dmReplyMinutes, int gxErrorQueryMinutes);
    uint32_t DmReplyWaitMs() const { return dmReplyWaitMs_; }
    uint32_t GxErrorQueryWaitMs() const { return gxErrorWaitMs_; }

    // --- the port ---------------------------------------------------------------------------
    const std::string& PortName() const { return portName_; }
    // Opens at the JEX settings (when closed), keeps the mode, creates the progress dialog
    // with the caption when there is none, then reports. True when the port is open.
    bool OpenForJex(int port, int mode, const std::string& caption);
    // Opens without settings; failure is error 999 (reported).
    bool OpenForTest(int port);
    void Close();
    bool IsOpen() const { return line_.IsOpen(); }
    int Mode() const { return mode_; }
    int32_t ErrorCode() const { return error_; }
    uint32_t PendingMessage() const { return pendingMessage_; }
    void ClearError() {
        error_ = kErrorNone;
        pendingMessage_ = 0;
    }
    // Shows the pending message, or 61239 after a failed open; otherwise nothing.
    void Report();
    // Whether the line failed for good (hang-up, device error): no later wait can succeed.
    bool LineBroken() const { return line_.Broken(); }
    // What went over the line since the port opened, and the pauses the exchanges made.
    uint64_t BytesRead() const { return line_.BytesRead(); }
    uint64_t BytesWritten() const { return line_.BytesWritten(); }
    uint64_t PausedMs() const { return pausedMs_; }

    // --- the progress dialog ----------------------------------------------------------------
    // The Load's own progress dialog, when the Load made one (not owned); otherwise the port
    // makes one when it opens for JEX.
    void AttachProgress(porter::CProgressDlg* progress) { attached_ = progress; }
    void CreateProgress(const std::string& caption);
    void DestroyProgress();
    porter::CProgressDlg* Progress() { return attached_ != nullptr ? attached_ : progress_.get(); }
    // Pumps the user interface; true (and error -1) once the user pressed Cancel.
    bool CancelRequested();

    // --- waits --------------------------------------------------------------------------------
    // Pumps the user interface, then tells whether the deadline has passed.
    bool Expired(const platform::Deadline& deadline);
    // Expired, or the user cancelled.
    bool StopCheck(const platform::Deadline& deadline);
    // Waits ms while pumping; false when the user cancelled meanwhile.
    bool Pause(uint32_t ms);
    // Waits until a byte is queued; on time-out 61253 is pending (unless cancelled); reports.
    bool WaitForInput(uint32_t timeoutMs);
    // The line under the port: its bytes, waits and receive buffer.
    JexLine& Line() { return line_; }

    // --- docking station --------------------------------------------------------------------
    // The control code of the next control frame, or -1.
    int ReceiveControl(uint32_t timeoutMs);
    bool SendControl(uint8_t code, uint32_t timeoutMs);
    // The block's attempts end with their windows or with the message's deadline.
    bool SendBlock(uint16_t number, std::string_view data, const platform::Deadline& message);
    // One data block (number expected, or 0xFFFF), left in `block`.
    bool ReceiveBlock(uint16_t expected, DockingParser& block, const platform::Deadline& message);

    // --- messages (both framings) -----------------------------------------------------------
    bool SendMessage(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase = 0);
    // Framed reply (docking: a block message); flagEnded chooses the infrared rule.
    bool ReceiveReply(std::string& reply, size_t capacity, uint32_t timeoutMs, bool progress, bool flagEnded);
    // Infrared: raw bytes up to 0x1A or stopCount bytes.
    bool ReceiveUntilEof(std::string& reply, size_t capacity, size_t stopCount, uint32_t timeoutMs);

    // --- identification ---------------------------------------------------------------------
    // The JEX attempt of identification on an open (or newly opened) port; on failure the
    // port is closed.
    bool ProbeJex(int port, int mode, uint32_t dockingTimeoutMs, const std::string& caption);

    // --- the organizer's commands -----------------------------------------------------------
    bool ReceiveStartBlock();
    bool ReceiveSystemInformation(std::string& info);
    bool SetBaud(uint32_t rate);
    int Memory();
    bool Reset();
    int Download(std::string_view payload);
    int SendBoxFile(std::string_view boxFile);
    bool ReceiveCategoryBox(const std::string& boxName, bool gx, std::string& box);
    bool SendCategoryBox(std::string_view box);
    bool BasicSend(int fileCount);
    // The program files of a program download: 1 sent; 0 a file refused or unreadable, or the
    // organizer already holds it (*sameFile set; it has then been reset and the user told);
    // -1 a failed exchange, already reported.
    int SendProgramFiles(const CQdtFile& file, bool* sameFile);

private:
    // Every command: clears the error, needs an open port, sets its status.
    bool BeginCommand(uint32_t statusId, porter::CProgressDlg::Mode mode = porter::CProgressDlg::kStatusOnly,
                      uint32_t total = 0);
    bool SetStatus(uint32_t statusId, porter::CProgressDlg::Mode mode, uint32_t total);
    // Ends a command: 61224 on failure unless cancelled; reports.
    template <typename T>
    T EndCommand(T result, bool failed);
    bool CommandExchange(std::string_view command, std::string& reply, bool flagEnded);
    bool SendText(std::string_view command, uint32_t timeoutMs);
    enum class FileOutcome { Sent, Refused, SameFile, Failed };
    FileOutcome SendOneFile(const std::string& name, const std::string& secondLine, std::string_view bytes,
                            uint32_t alreadySent);
    bool FileReply(std::string& reply);

    bool DockingSend(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase);
    bool DockingReceive(std::string& reply, size_t capacity, uint32_t timeoutMs, bool progress);
    bool RawSend(std::string_view message, uint32_t timeoutMs, bool progress, uint32_t progressBase);
    bool InfraredReceive(std::string& reply, InfraredReplyParser parser, uint32_t timeoutMs);
    bool ReadBlockBody(uint16_t expected, DockingParser& block);

    void StepProgress(uint32_t value);

    porter::CPorterUi& ui_;
    JexLine line_;
    std::string portName_;
    int mode_ = kDocking;
    int32_t error_ = kErrorNone;
    uint32_t pendingMessage_ = 0;
    uint64_t pausedMs_ = 0;
    uint32_t dmReplyWaitMs_ = kJexTimings.dmInfraredReplyMinutes * 60000;
    uint32_t gxErrorWaitMs_ = kJexTimings.gxInfraredErrorMinutes * 60000;

    std::unique_ptr<porter::CProgressDlg> progress_;
    porter::CProgressDlg* attached_ = nullptr;
};

}  // namespace jex
