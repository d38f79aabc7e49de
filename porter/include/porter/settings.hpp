#pragma once
// The downloader's settings file ("Porter.ini"): what is read at start-up, the three values
// written back on close and the Load choices written by OK in Options.
#include <string>

#include "jex/jex_timings.hpp"
#include "rv/rv_download_timings.hpp"

namespace porter {

inline constexpr const char* kSettingsFileName = "Porter.ini";

// Link types of "TypeIdentify"/"Type".
inline constexpr int kLinkJex = 1;
inline constexpr int kLinkRv = 2;

struct PorterSettings {
    int port = -1;                // "Commport"/"Port": 1..9, -1 none chosen
    int mode = 0;                 // "Commport"/"Mode": 0 docking station, 1 infrared
    bool infraredOffered = true;  // "Commport"/"GX7IR" non-zero
    int dmIrdaOkTimeoutMinutes = static_cast<int>(jex::kJexTimings.dmInfraredReplyMinutes);
    int gxIrdaErrorTimeoutMinutes = static_cast<int>(jex::kJexTimings.gxInfraredErrorMinutes);
    std::string windowCaption;   // "Window"/"Caption"; empty: the default title
    std::string messageCaption;  // "Window"/"MBCaption"
    int linkType = kLinkRv;      // "TypeIdentify"/"Type": 1 JEX, anything else counts as 2
    int jexTimeoutMs = static_cast<int>(jex::kJexTimings.probeDefaultMs);  // clamped to the table's range
    int rvTimeoutMs = static_cast<int>(kRvDownload.probeDefaultMs);        // clamped to the table's range
    // Loads into an RV organizer beyond adding every record.
    bool snapshot = true;    // "Load"/"Snapshot": the organizer is backed up before the first put
    int snapshotsKept = 10;  // "Load"/"SnapshotsKept": per organizer, at least 1
    bool verify = false;     // "Load"/"Verify": each record put is read back and compared
    bool update = false;     // "Load"/"Update": a record already loaded is replaced or left, not added again
    bool batchPut = false;   // "Link"/"BatchPut": records go several to a command
    int batchSize = 16;      // "Link"/"BatchSize": records per command, 1..64
};

// "Install"/"Language" (read before anything else, to load the language library).
std::string ReadLanguageSetting(const std::string& file);

// Everything else. defaultMessageCaption is string 61260 of the texts in use.
PorterSettings ReadPorterSettings(const std::string& file, const std::string& defaultMessageCaption);

// A port chosen on the command line for this run only (1..9; 0 for none): it stands in for
// "Commport"/"Port" when the settings are read, and the file keeps its own value when they
// are written back while that port is still the chosen one.
void SetPortForThisRun(int port);

// The close handler's write-back: "Commport"/"Port", "Commport"/"Mode", "TypeIdentify"/"Type".
bool WritePorterSettings(const std::string& file, int savedPort, int mode, int savedLinkType);

// OK in Options: those of "Load"/"Snapshot", "Load"/"Verify", "Load"/"Update" and
// "Link"/"BatchPut" that differ from before (a file without them keeps its defaults).
bool WriteLoadSettings(const std::string& file, const PorterSettings& settings, const PorterSettings& before);

}  // namespace porter
