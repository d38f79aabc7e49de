#pragma once
// The front end: takes a QDT, vCard or vCalendar file, converts the latter two into a
// temporary QDT file and runs the downloader on it.
#include <optional>
#include <string>

#include "convert_options.hpp"

namespace ui {
class Ui;
}

namespace download {

// How one run goes, from the command line.
struct RunOptions {
    bool loadOnce = false;                     // start the downloader as "porter --load FILE"
    std::string output;                        // convert into this QDT file and keep it; no downloader
    std::string record;                        // handed to the downloader as "--record FILE" when not empty
    std::string port;                          // handed to the downloader as "--port PORT" when not empty
    std::string downloaderUi;                  // handed to the downloader as "--ui=UI" when not empty
    bool showProgress = false;                 // a progress line on a long conversion (not in batch mode)
    std::optional<RepeatWindow> repeatWindow;  // --from/--to; unset: from today for a year
    bool check = false;                        // dry run: report what would change on standard output, keep nothing
    bool json = false;                         // the dry run's report as JSON
    // Handed to the downloader for its Load: --update, --prune, --verify.
    bool update = false;
    bool prune = false;
    bool verify = false;
};

// The exit statuses of a run.
inline constexpr int kRunSucceeded = 0;
inline constexpr int kRunFailed = 1;

// Runs one file ("-": standard input). The result is the exit status: 0 when the file was
// converted (or was a QDT file) and the downloader ran and ended with 0 (or, with an output
// file, the file was written), 1 otherwise. With loadOnce it is the downloader's own status.
// A dry run (check) gives 0 when everything would be loaded as it is, 1 when anything would
// be changed or lost, or the file cannot be converted.
int RunDownLoad(const std::string& argument, ui::Ui& ui, const RunOptions& options = {});

enum class FileKind { Qdt, vCard, vCalendar, Unknown, Unreadable };

// The kind of a file by its extension, and by its first line when the extension is none of
// .QDT, .VCF and .VCS (and, unless classic, .ICS, which is a calendar).
FileKind DetectFileKind(const std::string& fullPath, bool classic = true);

// Porter.ini [Convert]: Classic=1 gives the classic rules; otherwise the current rules with
// the code page CodePage (default Windows-1252).
ConvertOptions ReadConvertOptions(const std::string& settingsFile);

}  // namespace download
