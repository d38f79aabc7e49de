// CJexPort: opening, the waits on deadlines, reports and the identification
// probe. The framings are in jex_framing.cpp, the commands in jex_commands.cpp.
#include "jex/jex_port.hpp"

#include <algorithm>

#include "platform/clock.hpp"

namespace jex {

CJexPort::CJexPort(porter::CPorterUi& ui) : ui_(ui) {
    line_.SetIdle([this] { return !CancelRequested(); });
}

CJexPort::~CJexPort() {
    Close();
    DestroyProgress();
}

void CJexPort::SetInfraredWaits(int dmReplyMinutes, int gxErrorQueryMinutes) {
    auto toMs = [](int minutes) {
        return static_cast<uint32_t>(std::clamp(minutes, 0, static_cast<int>(kJexTimings.longestInfraredMinutes))) *
               60000u;
    };
    dmReplyWaitMs_ = toMs(dmReplyMinutes);
    gxErrorWaitMs_ = toMs(gxErrorQueryMinutes);
}

// ---------------------------------------------------------------------------------------------
// The port

bool CJexPort::OpenForJex(int port, int mode, const std::string& caption) {
    ClearError();
    if (!IsOpen()) {
        portName_ = porter::PortName(port);
        // 9600 baud, 8 data bits, odd parity, 1 stop bit, DTR and RTS on.
        constexpr platform::LineSettings kJexLine{.baudRate = 9600, .parity = platform::Parity::Odd};
        if (!line_.Open(portName_, kJexLine)) {
            error_ = kErrorOpenFailed;
        } else {
            line_.Purge(platform::Queues::Both);
            mode_ = mode;
        }
    }
    CreateProgress(caption);
    Report();
    return IsOpen();
}

bool CJexPort::OpenForTest(int port) {
    ClearError();
    portName_ = porter::PortName(port);
    if (IsOpen()) return true;
    if (!line_.Open(portName_)) {
        error_ = kErrorOpenFailed;
        Report();
        return false;
    }
    return true;
}

void CJexPort::Close() {
    line_.Close();
}

void CJexPort::Report() {
    if (pendingMessage_ != 0) {
        uint32_t id = pendingMessage_;
        pendingMessage_ = 0;
        ui_.Report(id);
    } else if (error_ == kErrorOpenFailed) {
        ui_.ReportWith(porter::kIdsPortNotAvailable, portName_);
    }
}

// ---------------------------------------------------------------------------------------------
// The progress dialog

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

bool CJexPort::CancelRequested() {
    bool cancelled = false;
    if (porter::CProgressDlg* progress = Progress())
        cancelled = progress->Cancelled();
    else
        ui_.PumpMessages();
    if (cancelled) error_ = kErrorCancelled;
    return cancelled;
}

// ---------------------------------------------------------------------------------------------
// Waits

bool CJexPort::Expired(const platform::Deadline& deadline) {
    CancelRequested();
    return deadline.Expired();
}

bool CJexPort::StopCheck(const platform::Deadline& deadline) {
    bool expired = Expired(deadline);
    return error_ == kErrorCancelled || expired;
}

bool CJexPort::Pause(uint32_t ms) {
    pausedMs_ += ms;
    return line_.Pause(platform::Deadline(ms)) == LineStatus::Ok && !CancelRequested();
}

bool CJexPort::WaitForInput(uint32_t timeoutMs) {
    bool arrived = false;
    if (line_.Unread() > 0) {
        arrived = true;
    } else if (IsOpen() && !LineBroken()) {
        arrived = line_.AwaitInput(DeadlineIn(timeoutMs));
    }
    if (!arrived && error_ != kErrorCancelled) pendingMessage_ = porter::kIdsCouldNotConnect;
    Report();
    return arrived;
}

// ---------------------------------------------------------------------------------------------
// Identification

bool CJexPort::ProbeJex(int port, int mode, uint32_t dockingTimeoutMs, const std::string& caption) {
    if (!IsOpen() && !OpenForJex(port, mode, caption)) return false;
    mode_ = mode;
    bool found = false;
    if (mode == kInfrared) {
        found = WaitForInput(kJexTimings.infraredProbeMs);
    } else {
        const platform::Deadline timer = DeadlineIn(dockingTimeoutMs);
        CallParser call;
        uint8_t byte = 0;
        Parsed parsed = Parsed::NeedMore;
        while (parsed == Parsed::NeedMore && line_.NextByte(byte, timer)) parsed = call.Push(byte);
        found = parsed == Parsed::Call;
        // The frame goes back for the start block.
        if (found) line_.PutBack(CallParser::Frame());
    }
    if (!found) Close();
    return found;
}

}  // namespace jex
