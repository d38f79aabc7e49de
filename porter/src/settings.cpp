// Porter.ini: reading the settings with their defaults and clamps, and the write-back on close.
#include "porter/settings.hpp"

#include "platform/ini.hpp"

#include <algorithm>
#include <string>

namespace porter {

namespace {
// Holds a port chosen for this run only when it is above zero. When set, it overrides the file's
// Port and keeps that same port from being written back.
int portForThisRun = 0;
}

void SetPortForThisRun(int port) {
    portForThisRun = port;
}

std::string ReadLanguageSetting(const std::string& file) {
    return platform::ReadProfileString("Install", "Language", "", file);
}

// Missing keys take the defaults given here, and Port defaults to -1. Timeouts and counts are
// clamped: SnapshotsKept=0 reads as 1, and BatchSize=100 reads as 64.
PorterSettings ReadPorterSettings(const std::string& file, const std::string& defaultMessageCaption) {
    PorterSettings settings;
    settings.port = platform::ReadProfileInt("Commport", "Port", -1, file);
    if (portForThisRun > 0) settings.port = portForThisRun;
    settings.mode = platform::ReadProfileInt("Commport", "Mode", 0, file);
    // Any nonzero value counts as on, for this flag and for the other flags below.
    settings.infraredOffered = platform::ReadProfileInt("Commport", "GX7IR", 1, file) != 0;
    settings.dmIrdaOkTimeoutMinutes = platform::ReadProfileInt(
        "Commport", "DM_IrDA_OK_TIMEOUT", static_cast<int>(jex::kJexTimings.dmInfraredReplyMinutes), file);
    settings.gxIrdaErrorTimeoutMinutes = platform::ReadProfileInt(
        "Commport", "GX_IrDA_WSYSERROR_TIMEOUT", static_cast<int>(jex::kJexTimings.gxInfraredErrorMinutes), file);
    settings.windowCaption = platform::ReadProfileString("Window", "Caption", "", file);
    // An empty default caption falls back to "Downloader". A MBCaption present in the file still
    // takes precedence.
    std::string captionDefault = defaultMessageCaption.empty() ? "Downloader" : defaultMessageCaption;
    settings.messageCaption = platform::ReadProfileString("Window", "MBCaption", captionDefault, file);
    int type = platform::ReadProfileInt("TypeIdentify", "Type", kLinkRv, file);
    // Any Type other than the JEX value, including unknown numbers, reads as RV.
    settings.linkType = type == kLinkJex ? kLinkJex : kLinkRv;
    settings.jexTimeoutMs = std::clamp(
        platform::ReadProfileInt("TypeIdentify", "JeXTimeout", static_cast<int>(jex::kJexTimings.probeDefaultMs), file),
        static_cast<int>(jex::kJexTimings.probeShortestMs), static_cast<int>(jex::kJexTimings.probeLongestMs));
    settings.rvTimeoutMs = std::clamp(
        platform::ReadProfileInt("TypeIdentify", "RVTimeout", static_cast<int>(kRvDownload.probeDefaultMs), file),
        static_cast<int>(kRvDownload.probeShortestMs), static_cast<int>(kRvDownload.probeLongestMs));
    settings.snapshot = platform::ReadProfileInt("Load", "Snapshot", 1, file) != 0;
    settings.snapshotsKept = std::clamp(platform::ReadProfileInt("Load", "SnapshotsKept", 10, file), 1, 1000);
    settings.verify = platform::ReadProfileInt("Load", "Verify", 0, file) != 0;
    settings.update = platform::ReadProfileInt("Load", "Update", 0, file) != 0;
    settings.batchPut = platform::ReadProfileInt("Link", "BatchPut", 0, file) != 0;
    settings.batchSize = std::clamp(platform::ReadProfileInt("Link", "BatchSize", 16, file), 1, 64);
    return settings;
}

// Every write runs, because each call comes before "&& ok". A single failed write still makes the
// result false.
bool WritePorterSettings(const std::string& file, int savedPort, int mode, int savedLinkType) {
    bool ok = true;
    // The port is written unless it just equals the run-only port, so a one-off port does not
    // replace the saved one. A different port chosen during the run is saved.
    if (portForThisRun <= 0 || savedPort != portForThisRun)
        ok = platform::WriteProfileString("Commport", "Port", std::to_string(savedPort), file);
    ok = platform::WriteProfileString("Commport", "Mode", std::to_string(mode), file) && ok;
    ok = platform::WriteProfileString("TypeIdentify", "Type", std::to_string(savedLinkType), file) && ok;
    return ok;
}

// Writes only the flags that changed since `before`, so an unchanged key keeps whatever text the
// user put in the file. SnapshotsKept and BatchSize are never written here.
bool WriteLoadSettings(const std::string& file, const PorterSettings& settings, const PorterSettings& before) {
    bool ok = true;
    auto write = [&](const char* section, const char* key, bool value, bool previous) {
        if (value != previous) ok = platform::WriteProfileString(section, key, value ? "1" : "0", file) && ok;
    };
    write("Load", "Snapshot", settings.snapshot, before.snapshot);
    write("Load", "Verify", settings.verify, before.verify);
    write("Load", "Update", settings.update, before.update);
    write("Link", "BatchPut", settings.batchPut, before.batchPut);
    return ok;
}

}  // namespace porter
