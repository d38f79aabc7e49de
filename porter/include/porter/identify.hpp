#pragma once
// Finding out which link the organizer on a port speaks, before each Load.
#include <cstddef>
#include <string>

#include "jex/jex_timings.hpp"
#include "rv/rv_download_timings.hpp"

namespace jex {
class CJexPort;
}

namespace porter {

class CProgressDlg;

inline constexpr int kLinkNone = -1;

struct IdentifyRequest {
    int port = -1;
    int mode = 0;           // 0 docking station, 1 infrared
    int firstLinkType = 2;  // the saved link type: the one tried first
    int jexTimeoutMs = static_cast<int>(jex::kJexTimings.probeDefaultMs);
    int rvTimeoutMs = static_cast<int>(kRvDownload.probeDefaultMs);
    jex::CJexPort* jexPort = nullptr;  // the JEX attempt's port object; none: no JEX attempt
};

// Listens on the port at the RV line settings for the organizer's announcement (0x00, then
// 0x05) within timeoutMs, then closes the port. False on time-out, a port that cannot be
// opened or configured, or the user's Cancel in the progress dialog. bytesSeen, when given,
// counts the bytes that arrived.
bool ProbeRv(const std::string& portName, int timeoutMs, CProgressDlg& progress, size_t* bytesSeen = nullptr);

// Tries the saved link type first and the other one after it. kLinkRv (port closed),
// kLinkJex (port left open for the JEX transfer) or kLinkNone.
int IdentifyLinkType(const IdentifyRequest& request, CProgressDlg& progress);

}  // namespace porter
