// Identification of the organizer's link: the RV probe and the order of the attempts.
#include "porter/identify.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/serial.hpp"
#include "porter/porter_ui.hpp"
#include "porter/progress_dlg.hpp"
#include "porter/settings.hpp"

namespace porter {
namespace {

// Longest wait for the line before the progress dialog's Cancel is looked at again.
constexpr int kCancelCheckMs = 100;

// The RV line: 19200 baud, 8N1, DTR low, RTS high.
platform::LineSettings RvProbeLine() {
    platform::LineSettings line;
    line.baudRate = 19200;
    line.dataBits = 8;
    line.parity = platform::Parity::None;
    line.stopBits = platform::StopBits::One;
    line.dtr = false;
    line.rts = true;
    return line;
}

bool TryRv(const IdentifyRequest& request, CProgressDlg& progress) {
    if (request.mode != 0) return false;  // the RV link does not run over infrared
    return ProbeRv(PortName(request.port), request.rvTimeoutMs, progress);
}

}  // namespace

bool ProbeRv(const std::string& portName, int timeoutMs, CProgressDlg& progress) {
    platform::SerialPort port;  // closed on every way out
    if (!port.Open(portName) || !port.Configure(RvProbeLine())) return false;
    platform::Deadline deadline(static_cast<uint32_t>(std::max(timeoutMs, 0)));
    bool armed = false;
    uint8_t bytes[64];
    for (;;) {
        if (progress.Cancelled()) return false;
        const int remaining = deadline.RemainingForPoll();
        if (remaining == 0) return false;
        const platform::WaitResult waited = port.WaitInput(std::min(remaining, kCancelCheckMs), {});
        if (waited == platform::WaitResult::HungUp || waited == platform::WaitResult::Failed) return false;
        if (waited != platform::WaitResult::Ready) continue;
        const ssize_t count = port.ReadAvailable(bytes, sizeof bytes);
        if (count < 0) return false;
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == 0x00) {
                armed = true;
            } else if (bytes[i] == 0x05 && armed) {
                return true;
            } else {
                armed = false;
            }
        }
    }
}

int IdentifyLinkType(const IdentifyRequest& request, CProgressDlg& progress) {
    int type = request.firstLinkType == kLinkJex ? kLinkJex : kLinkRv;
    for (int attempt = 0; attempt < 2; ++attempt, type = type == kLinkJex ? kLinkRv : kLinkJex) {
        if (type == kLinkRv) {
            if (TryRv(request, progress)) return kLinkRv;
        } else {
            // The JEX attempt (its probe on the JEX port object, which then stays open) comes
            // with the JEX link. Until then identification tries RV alone, whatever order the
            // saved link type gives, so a JEX organizer is not found.
        }
    }
    return kLinkNone;
}

}  // namespace porter
