// JexSession: opening the line, the waits on deadlines with the host's Cancel check, and the
// identification call. The framings are in jex_framing.cpp, the commands in jex_commands.cpp,
// the program-file transfer in program_files.cpp.
#include "jex/jex_session.hpp"

#include <algorithm>

namespace jex {

JexSession::JexSession(SessionHost& host) : host_(host) {
    line_.SetIdle([this] { return !CancelRequested(); });
}

void JexSession::SetInfraredWaits(int dmReplyMinutes, int gxErrorQueryMinutes) {
    auto toMs = [](int minutes) {
        return static_cast<uint32_t>(std::clamp(minutes, 0, static_cast<int>(kJexTimings.longestInfraredMinutes))) *
               60000u;
    };
    dmReplyWaitMs_ = toMs(dmReplyMinutes);
    gxErrorWaitMs_ = toMs(gxErrorQueryMinutes);
}

bool JexSession::OpenForJex(const std::string& portName, int mode) {
    // 9600 baud, 8 data bits, odd parity, 1 stop bit, DTR and RTS on.
    constexpr platform::LineSettings kJexSettings{.baudRate = 9600, .parity = platform::Parity::Odd};
    if (!line_.Open(portName, kJexSettings)) {
        error_ = kErrorOpenFailed;
        return false;
    }
    line_.Purge(platform::Queues::Both);
    mode_ = mode;
    return true;
}

bool JexSession::OpenForTest(const std::string& portName) {
    if (IsOpen()) return true;
    if (line_.Open(portName)) return true;
    error_ = kErrorOpenFailed;
    return false;
}

bool JexSession::CancelRequested() {
    const bool cancelled = host_.UserCancelled();
    if (cancelled) error_ = kErrorCancelled;
    return cancelled;
}

bool JexSession::Expired(const platform::Deadline& deadline) {
    CancelRequested();
    return deadline.Expired();
}

bool JexSession::StopCheck(const platform::Deadline& deadline) {
    bool expired = Expired(deadline);
    return error_ == kErrorCancelled || expired;
}

bool JexSession::Pause(uint32_t ms) {
    pausedMs_ += ms;
    return line_.Pause(platform::Deadline(ms)) == LineStatus::Ok && !CancelRequested();
}

bool JexSession::AwaitInput(uint32_t timeoutMs) {
    if (line_.Unread() > 0) return true;
    return IsOpen() && !LineBroken() && line_.AwaitInput(DeadlineIn(timeoutMs));
}

bool JexSession::ProbeDocking(uint32_t timeoutMs) {
    const platform::Deadline deadline = DeadlineIn(timeoutMs);
    CallParser call;
    uint8_t byte = 0;
    Parsed parsed = Parsed::NeedMore;
    while (parsed == Parsed::NeedMore && line_.NextByte(byte, deadline)) parsed = call.Push(byte);
    if (parsed != Parsed::Call) return false;
    // The frame goes back for the start block.
    line_.PutBack(CallParser::Frame());
    return true;
}

}  // namespace jex
