// CJexPort: opening, the timer table, the receive buffer, reports and the identification
// probe. The framings are in jex_framing.cpp, the commands in jex_commands.cpp.
#include "jex/jex_port.hpp"

#include <algorithm>
#include <cstring>

#include "platform/clock.hpp"

namespace jex {

CJexPort::CJexPort(porter::CPorterUi& ui) : ui_(ui) {}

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
        ClearTimers();
        portName_ = porter::PortName(port);
        // 9600 baud, 8 data bits, odd parity, 1 stop bit, DTR and RTS on.
        constexpr platform::LineSettings kJexLine{.baudRate = 9600, .parity = platform::Parity::Odd};
        if (!line_.Open(portName_, kJexLine)) {
            error_ = kErrorOpenFailed;
        } else {
            line_.Purge(platform::Queues::Both);
            pos_ = count_ = 0;
            lineBroken_ = false;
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
    pos_ = count_ = 0;
    lineBroken_ = false;
    return true;
}

void CJexPort::Close() {
    line_.Close();
    pos_ = count_ = 0;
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
// Timers

void CJexPort::ClearTimers() {
    timers_.fill(TimerSlot{});
}

int CJexPort::StartTimer(uint32_t ms) {
    if (ms == 0) return -1;
    for (int slot = 0; slot < kTimerSlots; ++slot) {
        TimerSlot& timer = timers_[static_cast<size_t>(slot)];
        if (timer.inUse) continue;
        timer = TimerSlot{true, platform::TickMs(), ms};
        return slot;
    }
    return -1;
}

bool CJexPort::Expired(int slot) {
    CancelRequested();
    if (slot < 0 || slot >= kTimerSlots) return false;
    const TimerSlot& timer = timers_[static_cast<size_t>(slot)];
    return platform::TickMs() - timer.start >= timer.ms;
}

void CJexPort::FreeTimer(int slot) {
    if (slot >= 0 && slot < kTimerSlots) timers_[static_cast<size_t>(slot)] = TimerSlot{};
}

bool CJexPort::StopCheck(int slot) {
    bool expired = Expired(slot);
    return error_ == kErrorCancelled || expired;
}

platform::Deadline CJexPort::DeadlineOf(int slot) const {
    if (slot < 0 || slot >= kTimerSlots) return platform::Deadline(platform::Deadline::kNoLimit);
    const TimerSlot& timer = timers_[static_cast<size_t>(slot)];
    uint32_t elapsed = platform::TickMs() - timer.start;
    return platform::Deadline(elapsed >= timer.ms ? 0 : timer.ms - elapsed);
}

IdleFn CJexPort::Idle() {
    return [this] { return !CancelRequested(); };
}

bool CJexPort::Pause(uint32_t ms) {
    pausedMs_ += ms;
    return line_.Pause(platform::Deadline(ms), Idle()) == LineStatus::Ok && !CancelRequested();
}

bool CJexPort::Check(LineStatus status) {
    switch (status) {
        case LineStatus::Ok:
            return true;
        case LineStatus::TimedOut:
        case LineStatus::Stopped:
            return false;
        case LineStatus::HungUp:
        case LineStatus::Failed:
            lineBroken_ = true;
            return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Bytes

void CJexPort::Purge(platform::Queues which) {
    if (IsOpen()) line_.Purge(which);
    if (which != platform::Queues::Output) pos_ = count_ = 0;
}

int CJexPort::Fill() {
    if (pos_ < count_) return static_cast<int>(count_ - pos_);
    pos_ = count_ = 0;
    long got = line_.ReadNow(buffer_.data(), kReceiveBufferSize);
    if (got < 0) {
        lineBroken_ = true;
        return -1;
    }
    count_ = static_cast<size_t>(got);
    return static_cast<int>(got);
}

bool CJexPort::AwaitByte(int slot) {
    while (pos_ == count_) {
        if (lineBroken_ || !IsOpen()) return false;
        int got = Fill();
        if (got < 0) return false;
        if (got > 0) break;
        if (!Check(line_.WaitInput(DeadlineOf(slot), Idle()))) return false;
    }
    return true;
}

bool CJexPort::NextByte(uint8_t& byte, int slot) {
    if (!AwaitByte(slot)) return false;
    byte = buffer_[pos_++];
    return true;
}

bool CJexPort::PutBack(std::string_view bytes) {
    size_t unread = count_ - pos_;
    if (unread + bytes.size() > buffer_.size()) return false;
    if (pos_ < bytes.size()) {
        std::memmove(buffer_.data() + bytes.size(), buffer_.data() + pos_, unread);
        pos_ = bytes.size();
        count_ = pos_ + unread;
    }
    pos_ -= bytes.size();
    std::memcpy(buffer_.data() + pos_, bytes.data(), bytes.size());
    return true;
}

bool CJexPort::Write(std::string_view bytes, int slot) {
    if (lineBroken_ || !IsOpen()) return false;
    return Check(line_.WriteAll(bytes.data(), bytes.size(), DeadlineOf(slot), Idle()));
}

bool CJexPort::WaitDrained(int slot) {
    if (lineBroken_ || !IsOpen()) return false;
    return Check(line_.WaitDrained(DeadlineOf(slot), Idle()));
}

bool CJexPort::WaitForInput(uint32_t timeoutMs) {
    bool arrived = false;
    if (Unread() > 0) {
        arrived = true;
    } else if (IsOpen() && !lineBroken_) {
        ScopedTimer timer(*this, timeoutMs);
        arrived = Check(line_.WaitInput(DeadlineOf(timer.Slot()), Idle()));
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
        ScopedTimer timer(*this, dockingTimeoutMs);
        CallParser call;
        uint8_t byte = 0;
        Parsed parsed = Parsed::NeedMore;
        while (parsed == Parsed::NeedMore && NextByte(byte, timer.Slot())) parsed = call.Push(byte);
        found = parsed == Parsed::Call;
        // The frame goes back for the start block.
        if (found) PutBack(CallParser::Frame());
    }
    if (!found) Close();
    return found;
}

}  // namespace jex
