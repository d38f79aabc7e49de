#pragma once
// CJexPort: the COM port of a JEX organizer. Opening at the JEX settings, the timer table,
// the receive buffer, the error code and the pending message, the two framings (checksummed
// blocks over the docking station, raw writes and framed replies over infrared) and, on top
// of them, the organizer's text commands and the program-file transfer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "jex/jex_line.hpp"
#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"

class CQdtFile;

namespace jex {

enum PortMode { kDocking = 0, kInfrared = 1 };

// Error codes of the port object.
inline constexpr int32_t kErrorNone = 0;
inline constexpr int32_t kErrorCancelled = -1;
inline constexpr int32_t kErrorOpenFailed = 999;

inline constexpr size_t kReceiveBufferSize = 2048;
inline constexpr size_t kBlockSize = 2048;
inline constexpr size_t kInfraredPiece = 512;
inline constexpr int kTimerSlots = 32;
inline constexpr uint32_t kNoTimeLimit = 0;

// Control codes of the docking station's handshake.
inline constexpr uint8_t kEnq = 0x05;
inline constexpr uint8_t kSyn = 0x16;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint16_t kLastBlock = 0xFFFF;

// Bytes of a docking-station control frame and the header of a data block.
std::string ControlFrame(uint8_t code);
std::string DataBlock(uint16_t number, std::string_view data);
// The file message of one program file: name, second line, body length and checksum (both
// big-endian), then the header (the first byte, the header length h, and h more). The bytes
// hold at least h + 1 bytes.
std::string ProgramFileMessage(const std::string& name, const std::string& secondLine, std::string_view bytes);
uint16_t Checksum16(std::string_view data);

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
    bool LineBroken() const { return lineBroken_; }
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

    // --- timers -----------------------------------------------------------------------------
    void ClearTimers();
    int StartTimer(uint32_t ms);
    bool Expired(int slot);
    void FreeTimer(int slot);
    // Waits ms while pumping; false when the user cancelled meanwhile.
    bool Pause(uint32_t ms);
    bool StopCheck(int slot);

    // --- bytes ------------------------------------------------------------------------------
    void Purge(platform::Queues which);
    // Reads what the driver queued into an empty receive buffer: unread count, 0, or -1.
    int Fill();
    size_t Unread() const { return count_ - pos_; }
    // The next byte, waiting within the timer slot; false on time-out, cancel or line failure.
    bool NextByte(uint8_t& byte, int slot);
    // Waits until an unread byte is there.
    bool AwaitByte(int slot);
    // Puts bytes back in front of the unread ones (the probe's ENQ frame).
    bool PutBack(std::string_view bytes);
    bool Write(std::string_view bytes, int slot);
    bool WaitDrained(int slot);
    // Waits until a byte is queued; on time-out 61253 is pending (unless cancelled); reports.
    bool WaitForInput(uint32_t timeoutMs);

    // --- docking station --------------------------------------------------------------------
    // The control code of the next control frame, or -1.
    int ReceiveControl(uint32_t timeoutMs);
    bool SendControl(uint8_t code, uint32_t timeoutMs);
    // The block's attempts end with their windows or with the message's timer (messageSlot).
    bool SendBlock(uint16_t number, std::string_view data, int messageSlot);
    // One data block; number is the expected one (0xFFFF always accepted). *last tells
    // whether it was block 0xFFFF.
    bool ReceiveBlock(uint16_t expected, std::string& data, bool* last, int messageSlot);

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
    bool FramedReceive(std::string& reply, size_t capacity, uint32_t timeoutMs, bool flagEnded);
    bool ReadBlockBody(uint16_t expected, std::string& data, bool* last);

    platform::Deadline DeadlineOf(int slot) const;
    IdleFn Idle();
    bool Check(LineStatus status);
    void StepProgress(uint32_t value);

    porter::CPorterUi& ui_;
    JexLine line_;
    std::string portName_;
    int mode_ = kDocking;
    int32_t error_ = kErrorNone;
    uint32_t pendingMessage_ = 0;
    bool lineBroken_ = false;
    uint64_t pausedMs_ = 0;
    uint32_t dmReplyWaitMs_ = kJexTimings.dmInfraredReplyMinutes * 60000;
    uint32_t gxErrorWaitMs_ = kJexTimings.gxInfraredErrorMinutes * 60000;

    std::array<uint8_t, kReceiveBufferSize + 16> buffer_{};
    size_t pos_ = 0;
    size_t count_ = 0;

    struct TimerSlot {
        bool inUse = false;
        uint32_t start = 0;
        uint32_t ms = 0;
    };
    std::array<TimerSlot, kTimerSlots> timers_{};

    std::unique_ptr<porter::CProgressDlg> progress_;
    porter::CProgressDlg* attached_ = nullptr;
};

// A timer slot held for a scope.
class ScopedTimer {
public:
    ScopedTimer(CJexPort& port, uint32_t ms) : port_(port), slot_(port.StartTimer(ms)) {}
    ~ScopedTimer() { port_.FreeTimer(slot_); }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
    int Slot() const { return slot_; }

private:
    CJexPort& port_;
    int slot_;
};

}  // namespace jex
