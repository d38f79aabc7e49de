// The organizer's text commands ("WSYS", "WDAT", "WBAS"), each one exchange with its
// progress status, time-outs, reply and report.
#include <cstdio>

#include "jex/category_box.hpp"
#include "jex/jex_session.hpp"

namespace jex {
namespace {

// The bound for command replies, infrared or docking.
constexpr size_t kReplyCapacity = 128;
constexpr size_t kCategoryBoxCapacity = 512;

// A reply shorter than the code fails the test instead of being compared.
bool Begins(const std::string& reply, std::string_view code) {
    return reply.size() >= code.size() && reply.compare(0, code.size(), code) == 0;
}

// 1 "OK", 0 "NG", -1 anything else.
int OkNg(const std::string& reply) {
    if (Begins(reply, "OK")) return 1;
    if (Begins(reply, "NG")) return 0;
    return -1;
}

// Commands go out with a terminating NUL, so "WSYS MEM" is nine bytes.
std::string WithNul(std::string_view command) {
    std::string text(command);
    text.push_back('\0');
    return text;
}

}  // namespace

// Clears the previous error so each command reports only its own. A closed session fails here,
// before any status and without an Ended call.
bool JexSession::BeginCommand() {
    ClearError();
    return IsOpen();
}

// The status is shown only once the session is known to be open.
bool JexSession::BeginCommand(SessionStep step, bool bar, uint32_t total) {
    if (!BeginCommand()) return false;
    host_.ShowStatus(step, bar, total);
    return true;
}

// Tells the host Done or Failed, and passes the result through so each command can return via this
// call.
template <typename T>
T JexSession::EndCommand(T result, bool failed) {
    host_.Ended(failed ? CommandEnd::Failed : CommandEnd::Done);
    return result;
}

bool JexSession::SendText(std::string_view command, uint32_t timeoutMs) {
    return SendMessage(WithNul(command), timeoutMs, false);
}

// The reply is read only if the send succeeded, and each half gets its own commandMs time-out.
bool JexSession::CommandExchange(std::string_view command, std::string& reply, bool flagEnded) {
    return SendText(command, kJexTimings.commandMs) &&
           ReceiveReply(reply, kReplyCapacity, kJexTimings.commandMs, false, flagEnded);
}

// Only the reply's arrival matters; its content is dropped.
bool JexSession::ReceiveStartBlock() {
    if (!BeginCommand(SessionStep::ReceiveStart)) return false;
    std::string reply;
    bool ok = ReceiveReply(reply, kReplyCapacity, kJexTimings.commandMs, false, false);
    return EndCommand(ok, !ok);
}

bool JexSession::ReceiveSystemInformation(std::string& info) {
    info.clear();
    if (!BeginCommand(SessionStep::SystemInformation)) return false;
    // An empty system information reply counts as a failure.
    bool ok = CommandExchange("WSYS RECEIVE JEX_ALL S1:", info, false) && !info.empty();
    return EndCommand(ok, !ok);
}

bool JexSession::SetBaud(uint32_t rate) {
    // An unlisted rate fails before BeginCommand, so the error is not cleared and the host is not
    // told.
    char code = 0;
    switch (rate) {
        case 9600:
            code = 0x02;
            break;
        case 19200:
            code = 0x04;
            break;
        case 38400:
            code = 0x08;
            break;
        default:
            return false;
    }
    if (!BeginCommand(SessionStep::SetBaud)) return false;
    // Over infrared the adapter keeps its rate: nothing to ask.
    if (mode_ == kInfrared) return EndCommand(true, false);
    // Built with push_back because the text is followed by NUL, code, NUL. Text read from a string
    // literal would stop at the first NUL.
    std::string command("WSYS SET BAUD ");
    command.push_back('\0');
    command.push_back(code);
    command.push_back('\0');
    std::string reply;
    bool ok = SendMessage(command, kJexTimings.commandMs, false) &&
              ReceiveReply(reply, kReplyCapacity, kJexTimings.commandMs, false, false) && Begins(reply, "OK");
    // The local rate changes only after the sent bytes have left the port and the pause has
    // passed. Nothing already queued then goes out at the new rate.
    if (ok) {
        {
            const platform::Deadline drain = DeadlineIn(kJexTimings.commandMs);
            ok = line_.WaitDrained(drain);
        }
        ok = ok && Pause(kJexTimings.rateChangePauseMs) && line_.SetRate(rate);
    }
    return EndCommand(ok, !ok);
}

int JexSession::Memory() {
    if (!BeginCommand()) return -1;
    std::string reply;
    // Over infrared the reply is read until EOF or two bytes, which is enough for "OK" or "NG".
    bool exchanged = mode_ == kInfrared ? SendText("WSYS MEM", kJexTimings.commandMs) &&
                                              ReceiveUntilEof(reply, kReplyCapacity, 2, kJexTimings.commandMs)
                                        : CommandExchange("WSYS MEM", reply, false);
    // A failed exchange or an unknown reply gives -1 and reports Failed. "NG" gives 0, which still
    // reports Done.
    int result = exchanged ? OkNg(reply) : -1;
    return EndCommand(result, result < 0);
}

bool JexSession::Reset() {
    if (!BeginCommand(SessionStep::Reset)) return false;
    std::string reply;
    bool ok = CommandExchange("WSYS RESET", reply, false) && Begins(reply, "OK");
    return EndCommand(ok, !ok);
}

int JexSession::Download(std::string_view payload) {
    if (!BeginCommand(SessionStep::Download, true, static_cast<uint32_t>(payload.size()))) return -1;
    std::string reply;
    // The payload itself has no time limit. Progress runs up to its size, the total given to the
    // status.
    bool exchanged = SendText("WSYS DOWNLOAD", kJexTimings.commandMs) && SendMessage(payload, kNoTimeLimit, true);
    if (exchanged) {
        exchanged = mode_ == kInfrared ? ReceiveUntilEof(reply, kReplyCapacity, 2, dmReplyWaitMs_)
                                       : ReceiveReply(reply, kReplyCapacity, kJexTimings.commandMs, false, false);
    }
    // A reply shorter than two bytes counts as no answer.
    int result = exchanged && reply.size() >= 2 ? OkNg(reply) : -1;
    return EndCommand(result, result < 0);
}

int JexSession::SendBoxFile(std::string_view boxFile) {
    if (!BeginCommand(SessionStep::Download, true, static_cast<uint32_t>(boxFile.size()))) return -1;
    const bool infrared = mode_ == kInfrared;
    std::string errorReply, resetReply;
    // The sequence is: send the box file, ask for the error, read it, reset, read that reply. Any
    // failed step skips the rest.
    bool exchanged =
        SendText("WDAT SEND", kJexTimings.commandMs) && SendMessage(boxFile, kNoTimeLimit, true) &&
        SendText("WSYS ERROR", kJexTimings.commandMs) &&
        ReceiveReply(errorReply, kReplyCapacity, infrared ? gxErrorWaitMs_ : kJexTimings.commandMs, false, true) &&
        SendText("WSYS RESET", kJexTimings.commandMs) &&
        ReceiveReply(resetReply, kReplyCapacity,
                     infrared ? kJexTimings.infraredResetAfterErrorQueryMs : kJexTimings.commandMs, false, true);
    int result = -1;
    // Success needs the error reply to begin "NG XPROT 00" and the reset reply to begin "OK".
    // Other replies give 0 rather than a failure.
    if (exchanged) result = Begins(errorReply, "NG XPROT 00") && Begins(resetReply, "OK") ? 1 : 0;
    return EndCommand(result, result < 0);
}

bool JexSession::ReceiveCategoryBox(const std::string& boxName, bool gx, std::string& box) {
    box.clear();
    if (!BeginCommand(SessionStep::CategoryBox)) return false;
    // The reply is read flag-ended only when gx is set.
    bool ok = SendText("WDAT RECEIVE " + boxName, kJexTimings.commandMs) &&
              ReceiveReply(box, kCategoryBoxCapacity, kJexTimings.commandMs, false, gx);
    // A reply that is no category box ("NG", or a damaged one) is no box to work on.
    ok = ok && ParseCategoryBox(box).has_value();
    if (!ok) box.clear();
    return EndCommand(ok, !ok);
}

bool JexSession::SendCategoryBox(std::string_view box) {
    if (!BeginCommand(SessionStep::CategoryBox)) return false;
    // Over infrared the box send uses the command time-out. Over the docking station it has none.
    const uint32_t limit = mode_ == kInfrared ? kJexTimings.commandMs : kNoTimeLimit;
    bool ok = SendText("WDAT SEND", limit) && SendMessage(box, limit, false);
    return EndCommand(ok, !ok);
}

bool JexSession::BasicSend(int fileCount) {
    if (!BeginCommand()) return false;
    char command[32];
    // Only the low byte is used, as two hex digits: 10 gives "WBAS SEND 0A" and 300 gives "WBAS
    // SEND 2C".
    std::snprintf(command, sizeof command, "WBAS SEND %02X", static_cast<unsigned>(fileCount) & 0xFFu);
    std::string reply;
    bool ok = CommandExchange(command, reply, true) && Begins(reply, "OK");
    return EndCommand(ok, !ok);
}

}  // namespace jex
