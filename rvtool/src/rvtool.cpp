// Dispatch of rvtool's subcommands, help and version.
#include "rvtool.hpp"

#include <iostream>

#include "commands.hpp"
#include "ksc.h"
#include "platform/session_recording.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

namespace rvtool {

namespace {

// The same text goes into --version and into the header of a session recording.
constexpr const char* kVersion = "1.0";

constexpr const char* kHelp =
    "usage: rvtool [options] COMMAND [arguments]\n"
    "Back up, export, restore and inspect an RV organizer over its serial link.\n"
    "\n"
    "Commands:\n"
    "  info [--json]                  model, clock, system words and GX entries\n"
    "  list APP                       ids and first fields of the records of APP\n"
    "  export APP [-o FILE]           contacts as vCard 3.0, schedule and anniversaries as\n"
    "                                 iCalendar 2.0, memos as text; UTF-8; standard output\n"
    "                                 without -o\n"
    "  backup -o FILE.img             the organizer's whole memory into an image file\n"
    "  restore FILE.img|SNAPSHOT [--yes]\n"
    "                                 an image, or a snapshot (its folder or its name as\n"
    "                                 listed), back onto the organizer (asks first)\n"
    "  snapshot [--keep N]            a snapshot of the organizer now, kept with the load map\n"
    "                                 of this time; the newest N of the organizer are kept\n"
    "                                 (default: SnapshotsKept of [Load] in Porter.ini, else 10)\n"
    "  snapshots [ORGANIZER] [--json] the snapshots, newest first: name, time, model,\n"
    "                                 applications, size, the Load after it\n"
    "  undo [--yes]                   restore the organizer's newest snapshot (asks on a\n"
    "                                 terminal; without one, only with --yes)\n"
    "  time [--set now|YYYYMMDDhhmmss] show or set the organizer's clock\n"
    "  delete APP ID...|--all [--yes] delete records (asks first)\n"
    "\n"
    "APP: contacts, schedule, anniversaries, memos, or a code such as 0x0300.\n"
    "\n"
    "Options:\n"
    "  --port COMn|/dev/...  the port (default: Port of [Commport] in Porter.ini, else COM1);\n"
    "                        COMn resolves through COMn_DEVICE, [Ports] of Porter.ini, then\n"
    "                        the serial devices present\n"
    "  --wait SECONDS        how long to wait for the organizer to start its link (30)\n"
    "  --ui=batch|terminal   progress on the terminal or as lines for scripts\n"
    "  --keep N              snapshots kept per organizer (1 to 1000)\n"
    "  --record FILE         write every byte of the serial session, with its time and the\n"
    "                        line settings, to FILE (text, for a bug report)\n"
    "  -y, --yes             do not ask before restore, undo or delete\n"
    "  -h, --help            this text;  --version  the version\n"
    "\n"
    "Snapshots are kept in ${XDG_STATE_HOME:-~/.local/state}/organizer-link/snapshots.\n"
    "Ctrl-C cancels a running command and closes the port.\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 bad usage (also\n"
    "--ui=desktop without a display).\n";

}  // namespace

// Commands return what this returns, so a failure prints one "rvtool: " line to standard error and
// exits with status 1.
int Fail(const std::string& reason) {
    std::cerr << "rvtool: " << reason << "\n";
    return kExitFailed;
}

// This is the status for a command line that cannot be used: the reason, a pointer to --help, and
// status 2.
int Usage(const std::string& reason) {
    std::cerr << "rvtool: " << reason << "\nTry 'rvtool --help'.\n";
    return kExitUsage;
}

// On failure the reason is already printed, but Fail's status is dropped here. A caller that gets
// nothing must return kExitFailed itself.
std::optional<PortChoice> PortOf(const Invocation& invocation) {
    std::string reason;
    std::optional<PortChoice> port = ChoosePort(invocation.port, &reason);
    if (!port) Fail(reason);
    return port;
}

int RunRvtool(std::vector<std::string> args) {
    // The backend is chosen before parsing, but a missing display is reported only after help and
    // version. Those two therefore work without a display.
    ui::Backend backend = ui::ChooseBackend(args);
    std::string error;
    std::optional<Invocation> invocation = ParseCommandLine(args, &error);
    // The parser's reason is shown with the usage hint, and the run ends with status 2.
    if (!invocation) return Usage(error);
    if (invocation->help) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (invocation->version) {
        // The link library's version is asked for at run time, so it shows the library actually
        // loaded.
        std::cout << "rvtool " << kVersion << " (link library version " << KSCGetVersion() << ")\n";
        return kExitOk;
    }
    // This follows the help text: --ui=desktop without a display is bad usage, status 2, before
    // any recording or port is started.
    if (ui::ReportNoDesktop(backend)) return kExitUsage;
    // Recording starts before the user interface and before any command opens the port, so the
    // whole serial session is captured. Its header holds the command and the wait in seconds. A
    // recording that cannot start ends the run before the organizer is touched.
    if (invocation->record) {
        const platform::RecordingHeader header{
            "rvtool", kVersion, {{"command", invocation->command}, {"wait", std::to_string(invocation->waitSeconds)}}};
        if (!platform::StartSessionRecording(*invocation->record, header, &error)) return Fail(error);
    }
    std::unique_ptr<ui::Ui> ui = ui::CreateUi(backend);
    CommandContext context{*invocation, *ui};
    const std::string& command = invocation->command;
    if (command == "info") return RunInfo(context);
    if (command == "time") return RunTime(context);
    if (command == "list") return RunList(context);
    if (command == "export") return RunExport(context);
    if (command == "delete") return RunDelete(context);
    if (command == "backup") return RunBackup(context);
    if (command == "snapshot") return RunSnapshot(context);
    if (command == "snapshots") return RunSnapshots(context);
    if (command == "undo") return RunUndo(context);
    // Every command name not matched above runs as restore, so a new command needs its own test
    // before this line.
    return RunRestore(context);
}

}  // namespace rvtool
