#pragma once
// The Load command from the progress dialog to the final message: identification, the
// transfer path for the link found, and what a success leaves behind.
namespace jex {
class CJexPort;
}

namespace porter {

class CSENDADINView;
class CProgressDlg;

// What one Load hands to the transfer path it picked.
struct LoadContext {
    CSENDADINView& view;
    CProgressDlg& progress;  // open for the whole Load; its Cancel ends a running step
    int port;                // the port of this Load
    bool programDownload;    // type text "BASIC" or "MY PROGRAMS"
    bool userFile;           // type text "USERFILE"
    jex::CJexPort& jexPort;  // the JEX port object; open when identification found JEX
};

// Results of a transfer path.
inline constexpr int kLoadDone = 1;     // loaded
inline constexpr int kLoadRefused = 0;  // the organizer had no room (or answered "NG")
inline constexpr int kLoadFailed = -1;  // failed, and already reported

// Everything of "&Load" after the view's port test.
void RunLoadCommand(CSENDADINView& view);

}  // namespace porter
