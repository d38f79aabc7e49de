// repacker: converts the data section of a QDT file into the box file of a GX organizer.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "converter_app.hpp"
#include "decimal.hpp"
#include "platform/signal_cleanup.hpp"
#include "qdt_read.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

namespace repacker {
namespace {

// Used when CTGNo is absent; it equals the highest category allowed.
constexpr int32_t kDefaultCategory = 13;
constexpr int32_t kLastCategory = 13;
constexpr int kBadUsage = 2;

const char kUsageLine[] = "Usage: repacker [--ui=desktop|--ui=terminal|--ui=batch] [--] qdt-file box-file [CTGNo]\n";

const char kHelp[] =
    "\n"
    "Converts the data section of a QDT file (qdt-file) into the box file of the GX\n"
    "organizers (box-file). CTGNo is the category number written into every record, a\n"
    "number from 1 to 13; 13 when absent. The downloader runs this program for GX\n"
    "organizers; it can also be run by hand.\n"
    "\n"
    "The box file is written beside box-file under a temporary name and replaces box-file\n"
    "only when it is complete: after a failure, or when the program is interrupted, an\n"
    "existing box-file is left as it was. The input is read before anything is created.\n"
    "\n"
    "  --ui=desktop   windows (in builds with the desktop back-end; the default when DISPLAY\n"
    "                 or WAYLAND_DISPLAY is set)\n"
    "  --ui=terminal  show the window and messages in this terminal\n"
    "  --ui=batch     messages on standard error as \"caption: text\"\n"
    "                 (without --ui: terminal on a terminal, batch otherwise)\n"
    "  --             ends the options: every later argument is a file name\n"
    "  --help         this text\n"
    "  --version      the program's name and version\n"
    "\n"
    "Exit status:\n"
    "  0    the box file is complete\n"
    "  2    bad command line (unknown option, a file argument missing, CTGNo not from 1\n"
    "       to 13, extra arguments, --ui=desktop without a display)\n"
    "  255  an error it has shown (input unreadable or not a data section, output not\n"
    "       writable)\n";

// Has no owner window, because it is used only after the converter window is gone or before it
// exists.
void ShowPlainMessage(ui::Ui& ui, const std::string& text, const std::string& caption) {
    ui::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = ui::Buttons::Ok;
    ui.ShowMessage(request);
}

// Writes the reason, the usage line and a hint to standard error, and returns exit status 2.
int BadUsage(const std::string& reason) {
    std::fprintf(stderr, "repacker: %s\n%sTry 'repacker --help' for more.\n", reason.c_str(), kUsageLine);
    return kBadUsage;
}

// The category argument: only a plain number from 1 to 13 (porter passes a category's
// index plus 1); anything else would put records in a category the organizer lacks.
bool ReadCategory(const std::string& text, int32_t& category) {
    // Allowing at most two digits keeps ReadDecimal from wrapping; "07" reads as 7, while "0" and
    // "14" to "99" are rejected by the range check.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    category = ReadDecimal(text);
    return category >= 1 && category <= kLastCategory;
}

// The whole program; main only calls it.
int Main(int argc, char** argv) {
    // Started by porter: end with it, so nothing is left writing into its folder.
    platform::EndWithParentWhenAsked();
    // Skips the program name.
    std::vector<std::string> args(argv + 1, argv + argc);
    const ui::Backend backend = ui::ChooseBackend(args);
    std::vector<std::string> files;
    bool optionsEnded = false;
    // A lone "-" is taken as a file name because it has only one character. After "--", even
    // "--help" is a file name.
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::printf("%s%s", kUsageLine, kHelp);
            return 0;
        } else if (!optionsEnded && arg == "--version") {
            std::printf("repacker %s\n", SUITE_VERSION);
            return 0;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return BadUsage("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    int32_t category = kDefaultCategory;
    // The message names which file argument is missing.
    if (files.size() < 2)
        return BadUsage(files.empty() ? "the qdt-file and the box-file are missing" : "the box-file is missing");
    // Names the first extra argument.
    if (files.size() > 3) return BadUsage("too many arguments (from " + files[3] + ")");
    if (files.size() == 3 && !ReadCategory(files[2], category))
        return BadUsage("CTGNo must be a number from 1 to 13, not \"" + files[2] + "\"");

    // Checked after the command line, so a usage error is reported first; a missing display also
    // exits with 2.
    if (ui::ReportNoDesktop(backend)) return kBadUsage;
    // Installed only after the command line is accepted.
    platform::InstallSignalCleanup();
    std::unique_ptr<ui::Ui> ui = ui::CreateUi(backend);
    // The reader reads its input when it is constructed, inside this try, so a failure there also
    // ends in one of the handlers below.
    try {
        QDTRead reader(files[0], files[1], category, *ui);
        TQDTApp app("title", reader, *ui);
        return app.Run();
    } catch (const QDTRead::Abort&) {
        // The reader has already shown the message; -1 becomes exit status 255, as the help text
        // states.
        return -1;
    } catch (const std::bad_alloc&) {
        ShowPlainMessage(*ui, "Out of memory", "Error!");
    } catch (const std::exception&) {
        ShowPlainMessage(*ui, "Unhandled exception!", "Error!");
    }
    return -1;
}

}  // namespace
}  // namespace repacker

// All work, including the exception handling, is in Main.
int main(int argc, char** argv) {
    return repacker::Main(argc, argv);
}
