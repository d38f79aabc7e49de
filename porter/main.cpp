// porter: loads one QDT file into an organizer.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/paths.hpp"
#include "qdt/load_check.hpp"
#include "qdt/qdt_file.hpp"
#include "platform/ini.hpp"
#include "platform/serial.hpp"
#include "platform/session_recording.hpp"
#include "platform/signal_cleanup.hpp"
#include "loadstate/state_folder.hpp"
#include "porter/app.hpp"
#include "porter/doctor.hpp"
#include "porter/settings.hpp"
#include "porter/view.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

namespace {

// Exit status for a bad command line, as the help text promises; ReportNoDesktop's case returns
// the same 2.
constexpr int kBadUsage = 2;
// Printed both after a bad-usage reason and at the top of --help.
constexpr char kUsageLines[] =
    "Usage: porter [--ui=desktop|--ui=terminal|--ui=batch] [--port PORT] [--record FILE] [--] [QDT-FILE]\n"
    "       porter [--ui=terminal|--ui=batch] [--port PORT] [--record FILE] [--update [--prune]] [--verify]\n"
    "              --load QDT-FILE\n"
    "       porter --check [--json] [--] QDT-FILE\n"
    "       porter --doctor [--json] [--port PORT] [--record FILE]\n";

// Writes the reason and then the usage to standard error; callers return its value straight from
// main.
int BadUsage(const std::string& reason) {
    std::fprintf(stderr, "porter: %s\n%sTry 'porter --help' for more.\n", reason.c_str(), kUsageLines);
    return kBadUsage;
}

// The same status means "something would change" and "the file could not be read".
constexpr int kCheckFoundChanges = 1;

// "--check": what a Load of the file would cut, clean or skip and the memory it needs, on
// standard output; no port is opened. 0 when everything goes as it is, 1 when not or when the
// file cannot be read.
int CheckFile(const std::string& path, bool json) {
    // The file is read through its full path, while the report below names the path as given.
    qdt::CQdtFile file(platform::FullPath(path));
    // On a read failure only the problem is printed, to standard error; no report goes to standard
    // output.
    if (!file.Read()) {
        std::fprintf(stderr, "porter: %s\n",
                     porter::FileProblem(file.Path(), file.MissingFile(), file.Problem()).c_str());
        return kCheckFoundChanges;
    }
    // The exit status follows check.Changes(), not the report text, so --json and plain text end
    // alike.
    const qdt::LoadCheck check = qdt::CheckLoad(file);
    const std::string report = qdt::LoadCheckReport(check, path, json);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return check.Changes() ? kCheckFoundChanges : 0;
}

// "--doctor": the serial ports, who may open them and who holds them, and what answers on
// the port a Load would use. 0 when an organizer answered, 1 otherwise.
int Doctor(bool json) {
    const std::string settingsFile = platform::SettingsFilePath(porter::kSettingsFileName);
    // The port and both probe timeouts come from the settings file. A --port given earlier has
    // already been applied through SetPortForThisRun or the environment.
    const porter::PorterSettings settings = porter::ReadPorterSettings(settingsFile, std::string());
    // The probes' messages never show; a batch interface keeps them off the terminal.
    std::unique_ptr<ui::Ui> quiet = ui::CreateUi(ui::Backend::Batch);
    // Each path is probed with the RV and JEX timeouts from the settings, passed by field name.
    const porter::DoctorReport report =
        porter::RunDoctor(*quiet, settings.port, {.rvMs = settings.rvTimeoutMs, .jexMs = settings.jexTimeoutMs});
    const std::string text = json ? porter::DoctorJson(report) : porter::DoctorText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The listing and report are printed either way; only whether an organizer answered decides
    // the status.
    return report.OrganizerAnswered() ? 0 : 1;
}

// "--port": COM1..COM9 or 1..9 pick that port for this run; a device path stands for the
// port of the settings file (COM1 when it names none) for this run.
bool ChoosePortForThisRun(const std::string& value) {
    // A leading '/' marks a device path. Example: "--port /dev/ttyUSB0" with Port=3 in the
    // settings sets COM3_DEVICE=/dev/ttyUSB0 and picks port 3. A settings port outside 1..9 falls
    // back to 1.
    if (!value.empty() && value.front() == '/') {
        int port =
            platform::ReadProfileInt("Commport", "Port", 1, platform::SettingsFilePath(porter::kSettingsFileName));
        if (port < 1 || port > 9) port = 1;
        ::setenv(("COM" + std::to_string(port) + "_DEVICE").c_str(), value.c_str(), 1);
        porter::SetPortForThisRun(port);
        return true;
    }
    // "COM4" goes through ComPortNumber, and a single digit "4" is taken as 4. "0", "10" or "COM"
    // alone end up false.
    std::optional<int> port = platform::ComPortNumber(value);
    if (!port && value.size() == 1 && value[0] >= '1' && value[0] <= '9') port = value[0] - '0';
    // The range check also applies to whatever ComPortNumber returned.
    if (!port || *port < 1 || *port > 9) return false;
    porter::SetPortForThisRun(*port);
    return true;
}

// "--record": every serial session of this run goes into FILE, with the settings that decide
// how porter talks to the organizer (nothing in them is secret).
bool StartRecording(const std::string& path) {
    const std::string settingsFile = platform::SettingsFilePath(porter::kSettingsFileName);
    // The header carries the program's name and SUITE_VERSION before the chosen settings.
    platform::RecordingHeader header{"porter", SUITE_VERSION, {}};
    // Only these six keys go into the header, and keys that are empty or absent are left out.
    for (const auto& [section, key] :
         {std::pair{"Commport", "Port"}, std::pair{"Commport", "Mode"}, std::pair{"Commport", "GX7IR"},
          std::pair{"TypeIdentify", "Type"}, std::pair{"TypeIdentify", "JeXTimeout"},
          std::pair{"TypeIdentify", "RVTimeout"}}) {
        const std::string value = platform::ReadProfileString(section, key, "", settingsFile);
        if (!value.empty()) header.settings.emplace_back(std::string(section) + "." + key, value);
    }
    std::string error;
    // On failure the error goes to standard error, and main returns 1 before any port or UI is set
    // up.
    if (platform::StartSessionRecording(path, header, &error)) return true;
    std::fprintf(stderr, "porter: %s\n", error.c_str());
    return false;
}

// What is wrong with a listed port, as a remark after it: a device that is missing or is
// not a serial device, or one that another COM name stands for too.
std::string PortRemark(const platform::ComPortEntry& entry, const std::vector<platform::ComPortEntry>& ports) {
    // An unset device gets no remark; the listing prints it as "-".
    if (entry.port.device.empty()) return {};
    struct stat info {};
    // Checked in order: a device that stat cannot reach is "missing" before its type is looked at.
    if (::stat(entry.port.device.c_str(), &info) != 0) return "  <- missing";
    if (!S_ISCHR(info.st_mode)) return "  <- not a serial device";
    // Each of two COM names sharing one device gets a remark naming the first other number found.
    for (const platform::ComPortEntry& other : ports) {
        if (other.number != entry.number && other.port.device == entry.port.device)
            return "  <- listed twice (also COM" + std::to_string(other.number) + ")";
    }
    return {};
}

// The four %s take, in order, the usage lines, the UI script variable, the settings file path and
// the state root. The COM ports are listed after the text.
void PrintHelp() {
    std::printf(
        "%s"
        "\n"
        "Shows what QDT-FILE holds and loads it into the organizer on the chosen COM port.\n"
        "Keys in the terminal: L Load, O Options..., X Exit.\n"
        "\n"
        "  --load         start up on QDT-FILE, carry out Load once as the button would\n"
        "                 (messages and dialogs through the chosen back-end), then end.\n"
        "                 Exit status 0 when the Load ended with \"Download Complete\",\n"
        "                 1 when it failed or was cancelled, 2 for a bad command line\n"
        "  --ui=desktop   windows (the default when DISPLAY or WAYLAND_DISPLAY is set;\n"
        "                 only in builds with the desktop back-end; without a display it\n"
        "                 is a bad command line)\n"
        "  --ui=terminal  draw the form in this terminal (the default on a terminal)\n"
        "  --ui=batch     no questions: messages go to standard error as \"caption: text\",\n"
        "                 the form's fields to standard output, answers come from the file\n"
        "                 named by %s (see platform/ui/README.md)\n"
        "  --check        no Load and no port: print what loading QDT-FILE into an RV\n"
        "                 organizer would shorten (field and limit), clean or skip, per\n"
        "                 record with its line, then the memory it needs. Exit status 0\n"
        "                 when everything goes as it is, 1 when something would change\n"
        "                 or the file cannot be read\n"
        "  --json         with --check or --doctor: the same as one JSON document\n"
        "                 (--check: objects with line, object, kind, field, detail;\n"
        "                 totals; memory)\n"
        "  --doctor       no Load: list every serial device and COM name (USB adapters,\n"
        "                 built-in ports, [Ports] entries) with its /dev/serial/by-id\n"
        "                 name, whether this user may open it and the fix when not, and\n"
        "                 which program holds it when it is busy; then listen once for\n"
        "                 an organizer on each path (RV, JEX docking, JEX infrared) on\n"
        "                 the port a Load would use (or --port) and say what answered\n"
        "                 or what was on the line. Exit status 0 when an organizer\n"
        "                 answered, 1 otherwise\n"
        "  --port PORT    the port for this run: COM1..COM9, 1..9, or a device such as\n"
        "                 /dev/ttyUSB0 (Porter.ini keeps its own port)\n"
        "  --update       RV organizers: a record loaded before (the record map of the\n"
        "                 organizer knows it) is left when unchanged and replaced in place\n"
        "                 when changed; new ones are added, so a second Load of the same\n"
        "                 file adds nothing and a broken Load resumes where it stopped. Ends\n"
        "                 with \"N added, N changed, N unchanged, N removed\" ([Load] Update=1)\n"
        "  --prune        with --update (and implying it): also remove the organizer's\n"
        "                 records of items that are no longer in the file\n"
        "  --verify       RV organizers: read each record back after the Load and compare\n"
        "                 it with what was sent ([Load] Verify=1)\n"
        "  --record FILE  write every byte of the serial sessions of this run, with its\n"
        "                 time, the line settings and porter's settings, to FILE (text;\n"
        "                 see \"Reporting a problem\" in the README)\n"
        "  --             ends the options: the next argument is the file\n"
        "  --help         this text\n"
        "  --version      the program's name and version\n"
        "\n"
        "Exit status: 0 after a run that ended normally (with --load: the file was loaded;\n"
        "with --doctor: an organizer answered); 1 when --load did not load the file or no\n"
        "organizer answered the doctor; 2 for a bad command line.\n"
        "When it was started by download, it ends when download ends. Ctrl-C, SIGTERM and\n"
        "SIGHUP put the terminal back and remove its temporary folders before it ends.\n"
        "\n"
        "Settings file: %s\n"
        "  (Porter.ini beside the program when it exists there, otherwise the one in\n"
        "  ${XDG_CONFIG_HOME:-~/.config}/porter/, created when the program first closes)\n"
        "  [Install] Language=Ger|Fre|Ita|Dut|Spa|Por   texts from ResGer.so ... ResPor.so\n"
        "  [Commport] Port=1..9  Mode=0 docking station|1 infrared  GX7IR=0|1\n"
        "             DM_IrDA_OK_TIMEOUT=minutes  GX_IrDA_WSYSERROR_TIMEOUT=minutes\n"
        "  [Window] Caption=window title  MBCaption=caption of the messages\n"
        "  [TypeIdentify] Type=1 JEX|2 RV  JeXTimeout=ms  RVTimeout=ms (1000..10000)\n"
        "  [Load] Snapshot=1|0  SnapshotsKept=10  Update=0|1  Verify=0|1\n"
        "         before each Load into an RV organizer a snapshot of the applications it\n"
        "         writes to goes to %s/snapshots/\n"
        "         (rvtool snapshots, rvtool undo); the record maps are in maps/ there\n"
        "  [Ports] COM1=/dev/serial/by-id/...   a device for a COM name\n"
        "\n"
        "COM ports (COM<n>_DEVICE in the environment comes first, then [Ports], then the\n"
        "serial devices found):\n",
        kUsageLines, ui::kScriptVariable, platform::SettingsFilePath(porter::kSettingsFileName).c_str(),
        loadstate::StateRoot().c_str());
    // Listed once, and the same list is handed to PortRemark so duplicates are found across it.
    const std::vector<platform::ComPortEntry> ports = platform::ListComPorts();
    for (const platform::ComPortEntry& entry : ports) {
        std::printf("  COM%d  %s (%s)%s\n", entry.number, entry.port.device.empty() ? "-" : entry.port.device.c_str(),
                    platform::PortSourceName(entry.port.source), PortRemark(entry, ports).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::EndWithParentWhenAsked();
    // The program name is dropped; every later check works on args.
    std::vector<std::string> args(argv + 1, argv + argc);
    ui::Backend backend = ui::ChooseBackend(args);
    std::optional<std::string> file;
    bool loadOnce = false;
    std::string loadFile;
    bool optionsEnded = false;
    bool check = false;
    bool doctor = false;
    bool json = false;
    bool portGiven = false;
    porter::LoadChoices choices;
    bool choicesGiven = false;
    std::optional<std::string> record;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Not an option: anything after "--", an empty argument, one without a leading '-', or a
        // lone "-". Only the first counts, so "porter a.qdt b.qdt" keeps a.qdt.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            // The first file name counts, as the framework's command-line parser has it.
            if (!file) file = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("porter %s\n", SUITE_VERSION);
            return 0;
        }
        // These flags set freely here; which ones go together is checked after the loop.
        if (arg == "--check" || arg == "--json" || arg == "--doctor") {
            (arg == "--check" ? check : arg == "--json" ? json : doctor) = true;
            continue;
        }
        if (arg == "--port") {
            portGiven = true;
            // A missing value and a bad value give the same message. A valid --port takes effect
            // at once, so with two of them the last one wins.
            if (i + 1 >= args.size() || !ChoosePortForThisRun(args[++i]))
                return BadUsage("--port takes COM1..COM9, 1..9 or a device path");
            continue;
        }
        // --prune also sets update, because the ternary picks update for anything but --verify;
        // that is how it implies --update.
        if (arg == "--update" || arg == "--prune" || arg == "--verify") {
            choicesGiven = true;
            (arg == "--verify" ? choices.verify : choices.update) = true;
            if (arg == "--prune") choices.prune = true;
            continue;
        }
        if (arg == "--item-keys") {
            // download's own: the keys of the data lines of the file it converted.
            choicesGiven = true;
            // The value must be non-empty but may itself start with '-'; it is turned into a full
            // path at once.
            if (i + 1 >= args.size() || args[i + 1].empty()) return BadUsage("--item-keys needs a file");
            choices.itemKeysFile = platform::FullPath(args[++i]);
            continue;
        }
        if (arg == "--record") {
            // As with --item-keys, the next argument is taken as the file name even when it looks
            // like an option.
            if (i + 1 >= args.size() || args[i + 1].empty()) return BadUsage("--record needs a file name");
            record = args[++i];
            continue;
        }
        // The "--" is consumed here, so it does not end option parsing. "--load -- x.qdt" loads
        // x.qdt, and later arguments are still read as options.
        if (arg == "--load") {
            // "--load -- FILE" is the same as "--load FILE".
            if (i + 1 < args.size() && args[i + 1] == "--") ++i;
            // A second --load, or one with nothing after it, is a bad command line.
            if (loadOnce || i + 1 >= args.size()) return BadUsage("--load needs one QDT file");
            loadOnce = true;
            loadFile = args[++i];
            continue;
        }
        return BadUsage("unknown option " + arg);
    }
    // A plain file name beside --load is refused rather than one being chosen.
    if (loadOnce && file) return BadUsage("--load takes the one QDT file to load");
    if (json && !check && !doctor) return BadUsage("--json goes only with --check or --doctor");
    // --doctor is looked at before --check, so with both given the doctor's message is the one
    // reported.
    if (doctor) {
        if (check || loadOnce || file) return BadUsage("--doctor takes no file; --check and --load do not go with it");
        // Recording starts before Doctor runs, so its probes on the line are recorded too.
        if (record && !StartRecording(*record)) return 1;
        return Doctor(json);
    }
    if (check) {
        // portGiven is set even when --port's value was refused, but that case has already ended
        // the run.
        if (loadOnce || portGiven || choicesGiven || record)
            return BadUsage("--check opens no port; --load, --port, --record and the Load's options do not go with it");
        if (!file) return BadUsage("--check needs a QDT file");
        return CheckFile(*file, json);
    }
    // Returns 2 for a desktop back-end chosen without a display, as the help text describes.
    if (ui::ReportNoDesktop(backend)) return 2;
    if (record && !StartRecording(*record)) return 1;
    // Installed before the UI is created, after the recording has started.
    platform::InstallSignalCleanup();
    std::unique_ptr<ui::Ui> ui = ui::CreateUi(backend);
    porter::CSENDADINApp app(*ui, choices);
    // Run receives the optional file as is; with no file name it is empty.
    return loadOnce ? app.RunLoadOnce(loadFile) : app.Run(file);
}
