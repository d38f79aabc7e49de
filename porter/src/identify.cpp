// Identification of the organizer's link: the RV probe and the order of the attempts.
#include "porter/identify.hpp"

#include <algorithm>
#include <cstdint>

#include "jex/jex_port.hpp"
#include "platform/serial.hpp"
#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "porter/settings.hpp"
#include "rv/rv_download_timings.hpp"

namespace porter {
namespace {

// The RV line: 19200 baud, 8N1, DTR low, RTS high.
constexpr platform::LineSettings kRvProbeLine{.baudRate = 19200, .dtr = false};

bool TryRv(const IdentifyRequest& request, CProgressDlg& progress) {
    if (request.mode != 0) return false;  // the RV link does not run over infrared
    return ProbeRv(PortName(request.port), request.rvTimeoutMs, progress);
}

}  // namespace

bool ProbeRv(const std::string& portName, int timeoutMs, CProgressDlg& progress, size_t* bytesSeen) {
    platform::SerialPort port;  // closed on every way out
    if (!port.Open(portName, kRvProbeLine)) return false;
    if (progress.Cancelled()) return false;
    // The user's Cancel, looked at while the read waits, ends it at once.
    platform::WakeEvent cancel;
    const platform::Wake wakes[] = {{&cancel, false}};
    const platform::TransferWaits waits(
        wakes,
        [&] {
            if (progress.Cancelled()) cancel.Set();
        },
        static_cast<int>(kRvDownload.probeCancelLookMs));
    const platform::Deadline deadline(static_cast<uint32_t>(std::max(timeoutMs, 0)));
    bool armed = false;
    uint8_t bytes[64];
    for (;;) {
        const platform::TransferResult read = port.Read(bytes, sizeof bytes, 1, deadline, waits);
        if (bytesSeen != nullptr) *bytesSeen += read.bytes;
        for (size_t i = 0; i < read.bytes; ++i) {
            if (bytes[i] == 0x00) {
                armed = true;
            } else if (bytes[i] == 0x05 && armed) {
                return true;
            } else {
                armed = false;
            }
        }
        if (!read.Complete()) return false;
    }
}

int IdentifyLinkType(const IdentifyRequest& request, CProgressDlg& progress) {
    int type = request.firstLinkType == kLinkJex ? kLinkJex : kLinkRv;
    for (int attempt = 0; attempt < 2; ++attempt, type = type == kLinkJex ? kLinkRv : kLinkJex) {
        if (type == kLinkRv) {
            if (TryRv(request, progress)) return kLinkRv;
        } else if (request.jexPort != nullptr && !progress.Cancelled()) {
            // The port object opens the port for JEX and keeps it open when the organizer
            // answers; a failed probe closes it. It uses the Load's progress dialog, so it
            // needs no caption of its own.
            if (request.jexPort->ProbeJex(request.port, request.mode, static_cast<uint32_t>(request.jexTimeoutMs),
                                          std::string()))
                return kLinkJex;
        }
    }
    return kLinkNone;
}

}  // namespace porter
