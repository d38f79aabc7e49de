#pragma once
// JexSession: the organizer's side of a JEX load on a line and the codec. The two framings
// (checksummed blocks with ENQ/SYN/ACK over the docking station, raw writes and framed replies
// over infrared), the text commands ("WSYS", "WDAT", "WBAS"), the start block and the
// program-file transfer. Progress, Cancel and messages belong to the caller (SessionHost).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jex/jex_codec.hpp"
#include "jex/jex_line.hpp"

namespace qdt {
class CQdtFile;
}

namespace jex {

enum PortMode { kDocking = 0, kInfrared = 1 };

// Error codes of the session.
inline constexpr int32_t kErrorNone = 0;
inline constexpr int32_t kErrorCancelled = -1;
inline constexpr int32_t kErrorOpenFailed = 999;

inline constexpr size_t kInfraredPiece = 512;

// What a command is doing, for the caller's progress status.
enum class SessionStep { ReceiveStart, SystemInformation, SetBaud, Reset, Download, CategoryBox };

// How a command ended.
enum class CommandEnd {
    Done,
    Failed,            // the exchange failed (or was cancelled: the error code tells)
    OrganizerHasFile,  // a program file the organizer already holds; it has been reset
};

// What the session needs from its caller.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    // Pumps the user interface; true once the user asked to cancel.
    virtual bool UserCancelled() = 0;
    // A command's status, with a bar up to total when bar is set.
    virtual void ShowStatus(SessionStep step, bool bar, uint32_t total) = 0;
    // How far the bar has come.
    virtual void ShowProgress(uint32_t done) = 0;
    // A command has ended; the caller tells the user what it means.
    virtual void Ended(CommandEnd end) = 0;
};

class JexSession {
public:
    explicit JexSession(SessionHost& host);
    JexSession(const JexSession&) = delete;
    JexSession& operator=(const JexSession&) = delete;

    // Waits of the infrared replies, in minutes, clamped to 0..71000 (0: no limit).
    void SetInfraredWaits(int dmReplyMinutes, int gxErrorQueryMinutes);
    uint32_t DmReplyWaitMs() const { return dmReplyWaitMs_; }
    uint32_t GxErrorQueryWaitMs() const { return gxErrorWaitMs_; }

    // --- the line ---------------------------------------------------------------------------
    // Opens at the JEX settings (9600 baud, odd parity) in the mode; failure is error 999.
    bool OpenForJex(const std::string& portName, int mode);
    // Opens without settings; failure is error 999.
    bool OpenForTest(const std::string& portName);
    void Close() { line_.Close(); }
    bool IsOpen() const { return line_.IsOpen(); }
    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }
    int32_t ErrorCode() const { return error_; }
    void ClearError() { error_ = kErrorNone; }
    bool LineBroken() const { return line_.Broken(); }
    JexLine& Line() { return line_; }
    const JexLine& Line() const { return line_; }
    uint64_t PausedMs() const { return pausedMs_; }

    // --- waits ------------------------------------------------------------------------------
    // Asks the host; true (and error -1) once the user cancelled.
    bool CancelRequested();
    // Pumps the user interface, then tells whether the deadline has passed.
    bool Expired(const platform::Deadline& deadline);
    // Expired, or the user cancelled.
    bool StopCheck(const platform::Deadline& deadline);
    // Waits ms while pumping; false when the user cancelled meanwhile.
    bool Pause(uint32_t ms);
    // Whether a byte is there or arrives within the time.
    bool AwaitInput(uint32_t timeoutMs);
    // Identification over the docking station: the organizer's call within the time, put back
    // for the start block.
    bool ProbeDocking(uint32_t timeoutMs);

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

    // --- the organizer's commands (each ends with the host's Ended) -------------------------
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
    // organizer already holds it (*sameFile set; it has then been reset); -1 a failed exchange.
    int SendProgramFiles(const qdt::CQdtFile& file, bool* sameFile);

private:
    // Every command: clears the error, needs an open line, sets its status.
    bool BeginCommand();
    bool BeginCommand(SessionStep step, bool bar = false, uint32_t total = 0);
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

    SessionHost& host_;
    JexLine line_;
    int mode_ = kDocking;
    int32_t error_ = kErrorNone;
    uint64_t pausedMs_ = 0;
    uint32_t dmReplyWaitMs_ = kJexTimings.dmInfraredReplyMinutes * 60000;
    uint32_t gxErrorWaitMs_ = kJexTimings.gxInfraredErrorMinutes * 60000;
};

}  // namespace jex
