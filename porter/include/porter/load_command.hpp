#pragma once
// The Load command from the organizer's identification to its outcome: the request the view
// builds for one Load, and the outcome it gets back to show.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "porter/identify.hpp"

namespace qdt {
class CQdtFile;
class CQdtToRv;
}  // namespace qdt

namespace porter {

class CPorterUi;
class CProgressDlg;
struct PorterSettings;

// Type codes of a QDT file that never go to an RV organizer.
inline constexpr int kTypeUserFile = 4;
inline constexpr int kTypePrograms = 5;

// What the command line asks of this run's Loads beyond the settings file.
struct LoadChoices {
    bool update = false;       // --update: as [Load] Update=1
    bool prune = false;        // --prune: an updating Load also removes items gone from the file
    bool verify = false;       // --verify: as [Load] Verify=1
    std::string itemKeysFile;  // --item-keys: the source's key of each data line
};

// Everything one Load works with. The view builds it after its port test; the Load reports
// through the UI and the progress dialog and never reaches back into the view.
struct LoadRequest {
    qdt::CQdtFile& file;             // the payload; a transfer path may convert it in place
    qdt::CQdtToRv* converter;        // the data section as RV records; null when it gives none
    int port;                        // tested by the view
    int mode;                        // 0 docking station, 1 infrared
    int telIndex;                    // the TEL application that contacts go to (0..2)
    int firstLinkType;               // the saved link type: tried first
    const PorterSettings& settings;  // probe time-outs, infrared waits
    std::string destinationText;     // the form's texts, shown by the category chooser
    std::string categoryText;
    CPorterUi& ui;               // every step reports here
    CProgressDlg& progress;      // open for the whole Load; its Cancel ends a running step
    std::mutex& lock;            // shared with the RV download thread
    bool prune = false;          // with settings.update: remove mapped items the file no longer has
    std::string itemKeysFile{};  // the source's item keys, one per data line; empty for none
};

// Results of a transfer path.
inline constexpr int kLoadDone = 1;     // loaded
inline constexpr int kLoadRefused = 0;  // the organizer had no room (or answered "NG")
inline constexpr int kLoadFailed = -1;  // failed, and already reported

struct LoadOutcome {
    int result = kLoadFailed;
    int linkType = kLinkNone;        // the link identification found
    bool sameFile = false;           // the organizer already holds the program file
    uint32_t recordsSent = 0;        // RV: the records the organizer took
    std::string summary;             // RV, updating: "12 added, 3 changed, 285 unchanged, 0 removed"
    std::vector<uint32_t> messages;  // the string ids of the messages the Load showed, in order
};

// Identification, then the transfer over the link found. The final message ("Download
// Complete", out of memory) is the caller's to show, once the progress dialog is closed.
LoadOutcome RunLoadCommand(const LoadRequest& request);

}  // namespace porter
