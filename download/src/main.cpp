// download: puts a QDT, vCard or vCalendar file into the organizer through the downloader.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "frontend.hpp"
#include "recurrence.hpp"
#include "platform/signal_cleanup.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

namespace {

// Exit status for a bad command line, apart from kRunSucceeded and kRunFailed.
constexpr int kBadUsage = 2;

// Printed both by --help and after each bad-usage reason.
const char kUsageLine[] =
    "Usage: download [--ui=desktop|--ui=terminal|--ui=batch] [--load] [--port PORT]\n"
    "                [--update [--prune]] [--verify] [--from DATE] [--to DATE] [--] FILE\n"
    "       download [--ui=desktop|--ui=terminal|--ui=batch] -o QDT-FILE [--from DATE] [--to DATE]\n"
    "                [--] FILE\n"
    "       download --check [--json] [--from DATE] [--to DATE] [--] FILE\n";

const char kHelp[] =
    "\n"
    "Loads FILE into the organizer through the downloader (porter, started from this\n"
    "program's folder). A QDT file goes to the downloader as it is. A vCard (.vcf) or\n"
    "vCalendar (.vcs) file, or a file whose first line begins such an object, is first\n"
    "converted into a temporary QDT file (prefix TW, in $TMPDIR), which is deleted when the\n"
    "downloader ends, and also when the program is ended by Ctrl-C, SIGTERM or SIGHUP (the\n"
    "signal is passed on to the downloader first). FILE \"-\" reads standard input.\n"
    "One file per run.\n"
    "\n"
    "  --load           start the downloader as \"porter --load\": it loads the file at\n"
    "                   once and ends\n"
    "  --port PORT      the port for this run: COM1..COM9, 1..9, or a device such as\n"
    "                   /dev/ttyUSB0 (handed to the downloader; Porter.ini is not changed)\n"
    "  --update, --prune, --verify\n"
    "                   handed to the downloader (see porter --help): a second Load of the\n"
    "                   same file adds nothing, an item gone from the file is removed, each\n"
    "                   record is read back. Cards and events are known from one Load to\n"
    "                   the next by their UID (an event's with its start), else by name and\n"
    "                   first number (an event's by its start and text)\n"
    "  --record FILE    with --load: the downloader records the serial session in FILE\n"
    "                   (see \"Reporting a problem\" in the README)\n"
    "  -o, --output QDT-FILE\n"
    "                   convert only: write the QDT file there (replaced only when the\n"
    "                   conversion succeeds) and do not start the downloader\n"
    "  --from DATE, --to DATE\n"
    "                   repeating events load their occurrences from and to these dates\n"
    "                   (YYYY-MM-DD, both included; default: from today for a year, and\n"
    "                   a year from --from when only that is given)\n"
    "  --check          dry run: convert without keeping a QDT file and without starting\n"
    "                   the downloader, and print on standard output, per object with its\n"
    "                   line and name, what would be mended, shortened (field and limit),\n"
    "                   transliterated, turned into \"?\", expanded or skipped, then the\n"
    "                   memory the load needs. A QDT file is checked as the downloader\n"
    "                   would load it into an RV organizer\n"
    "  --json           with --check: the same as one JSON document (objects: line,\n"
    "                   object, kind, field, detail; totals; memory)\n"
    "  --ui=desktop     windows (the default when a display is there)\n"
    "  --ui=terminal    message boxes in this terminal (the default on a terminal)\n"
    "  --ui=batch       message boxes on standard error as \"caption: text\"\n"
    "                   With -o or --load nothing waits for an answer unless --ui=desktop\n"
    "                   or --ui=terminal is given: the summary and the messages are lines\n"
    "                   on standard error, and the downloader of --load runs with the same\n"
    "                   --ui (batch).\n"
    "  --               ends the options: the next argument is the file\n"
    "  --help           this text\n"
    "  --version        the program's name and version\n"
    "\n"
    "Message boxes carry the caption of Porter.ini, section [Window], key MBCaption\n"
    "(default \"Downloader\"). Set ORGANIZER_TRACE=1 to see the conversion's trace lines on\n"
    "standard error.\n"
    "\n"
    "Porter.ini, section [Convert]:\n"
    "  CodePage=NAME  the organizer's code page that text is converted into (an iconv name\n"
    "                 or a Windows code page number; default Windows-1252). Characters it\n"
    "                 lacks are written in a readable form it has (Polish and Czech letters\n"
    "                 as their base letters, Cyrillic, Greek and CJK in Latin letters); those\n"
    "                 with no such form become \"?\". vCard 3.0/4.0 and iCalendar text is\n"
    "                 UTF-8 unless it says otherwise; vCard 2.1 without CHARSET is taken as\n"
    "                 it is.\n"
    "  Transliterate=0\n"
    "                 every character the code page lacks becomes \"?\".\n"
    "  Classic=1      converts as earlier versions did: no recoding, no local times, only\n"
    "                 the first calendar of a file, no summary, .ics by content only.\n"
    "A calendar (.ics too) has its times put into local time ($TZ); a repeating event\n"
    "(RRULE, RDATE) becomes its occurrences between --from and --to, less those EXDATE\n"
    "excludes, with moved ones (RECURRENCE-ID) where they were moved, at most 10000 an\n"
    "event; under Classic=1 only its first occurrence is loaded. After a conversion a\n"
    "summary says how many contacts or events were converted and what was skipped, and why.\n"
    "A conversion that takes longer than half a second shows how far it is (objects and\n"
    "megabytes read), except with --ui=batch.\n"
    "\n"
    "Exit status (the Linux convention):\n"
    "  0  the file was converted (or was a QDT file), and the downloader ran and ended\n"
    "     without error (with -o: the QDT file was written)\n"
    "  1  the conversion or the downloader failed; with --load, the downloader's own\n"
    "     status (0 loaded, 1 not loaded)\n"
    "  2  bad command line (also an empty FILE, and --ui=desktop without a display)\n"
    "With --check: 0 when everything would be loaded as it is, 1 when anything would be\n"
    "changed or lost (or the file cannot be converted), 2 for a bad command line.\n";

// The reason, the usage lines and a hint all go to standard error, and the caller returns the
// status at once.
int BadUsage(const std::string& reason) {
    std::fprintf(stderr, "download: %s\n%sTry 'download --help' for more.\n", reason.c_str(), kUsageLine);
    return kBadUsage;
}

// COM1..COM9, 1..9, or an absolute device path.
bool IsPortName(const std::string& port) {
    // A path starting with '/' is accepted without checking that the device exists.
    if (!port.empty() && port.front() == '/') return true;
    std::string digits = port;
    // "COM3" loses its prefix and leaves "3", which is accepted; "COM" (3 bytes) is kept whole and
    // fails; "COM10" leaves "10" and fails; mixed case such as "Com1" keeps its prefix and fails.
    if (digits.size() > 3 && (digits.compare(0, 3, "COM") == 0 || digits.compare(0, 3, "com") == 0)) digits.erase(0, 3);
    return digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9';
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool uiAsked = false;
    // uiAsked records whether the command line named an interface, which later decides whether -o
    // or --load may still show windows.
    ui::Backend backend = ui::ChooseBackend(args, &uiAsked);
    download::RunOptions options;
    std::vector<std::string> files;
    std::optional<int> from, to;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "-o" || arg == "--output" || arg == "--port" || arg == "--from" ||
                                arg == "--to" || arg == "--record";
        // "-", an empty argument and anything after "--" are files; empty ones are rejected after
        // the loop with their own message.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", kUsageLine, kHelp);
            return 0;
        } else if (arg == "--version") {
            std::printf("download %s\n", SUITE_VERSION);
            return 0;
        } else if (arg == "--load") {
            options.loadOnce = true;
        } else if (arg == "--update" || arg == "--prune") {
            // --prune implies --update, so loadChoices below covers both.
            options.update = true;
            if (arg == "--prune") options.prune = true;
        } else if (arg == "--verify") {
            options.verify = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (takesValue && (i + 1 >= args.size() || args[i + 1].empty())) {
            return BadUsage(arg + " needs a value");
        } else if (arg == "--port") {
            options.port = args[++i];
            if (!IsPortName(options.port))
                return BadUsage("--port takes COM1..COM9, 1..9 or a device path, not \"" + options.port + "\"");
        } else if (arg == "--record") {
            options.record = args[++i];
        } else if (arg == "--from" || arg == "--to") {
            int day = 0;
            // A bad date stops the run at once.
            if (!download::ParseIsoDate(args[i + 1], day))
                return BadUsage(arg + " takes a date as YYYY-MM-DD, not \"" + args[i + 1] + "\"");
            (arg == "--from" ? from : to) = day;
            ++i;
        } else if (takesValue) {
            options.output = args[++i];
        } else if (arg.rfind("--ui=", 0) == 0) {
            return BadUsage("unknown user interface " + arg.substr(5) + " (desktop, terminal or batch)");
        } else {
            return BadUsage("unknown option " + arg);
        }
    }
    // These run only after the whole loop, so --help or --version anywhere wins over a missing or
    // extra file.
    if (files.empty()) return BadUsage("no file given");
    if (files.size() > 1) return BadUsage("one file per run (" + files[1] + " is a second one)");
    if (files.front().empty()) return BadUsage("the file name is empty");
    const bool loadChoices = options.update || options.verify;
    // An output file means conversion only, so no option meant for the downloader may be given
    // with it.
    if (!options.output.empty() && (options.loadOnce || !options.port.empty() || loadChoices))
        return BadUsage("-o converts only; --load, --port and the Load's options do not go with it");
    if (!options.record.empty() && !options.loadOnce) return BadUsage("--record goes only with --load");
    if (options.json && !options.check) return BadUsage("--json goes only with --check");
    if (options.check && (!options.output.empty() || options.loadOnce || !options.port.empty() || loadChoices))
        return BadUsage(
            "--check keeps no file and starts no downloader; -o, --load, --port and the Load's options do not go with "
            "it");

    if (from || to) {
        // A given --from starts a one-year window; a lone --to keeps the default window's start.
        // For example, --from 2024-03-01 alone ends a year later, and --to then replaces only the
        // end.
        download::RepeatWindow window = from ? download::OneYearFrom(*from) : download::DefaultRepeatWindow();
        if (to) window.toDay = *to;
        // The end may equal the start, since both days are included.
        if (window.toDay < window.fromDay)
            return BadUsage("--to " + download::IsoDate(window.toDay) + " is before --from " +
                            download::IsoDate(window.fromDay));
        options.repeatWindow = window;
    }

    // A conversion to a file and a Load asked for on the command line run without a person:
    // their messages and summary are lines on standard error, never a box that waits for OK
    // (from a script with DISPLAY set it would wait for good), and the Load's downloader runs
    // the same way. Only a window the command line asks for is shown, by both.
    const bool windowAsked = uiAsked && backend != ui::Backend::Batch;
    // Without a window asked for, -o and --load switch to batch, so no box waits for an answer.
    if ((options.loadOnce || !options.output.empty()) && !windowAsked) backend = ui::Backend::Batch;
    // The downloader of --load gets the same interface as this run, as --ui=NAME.
    if (options.loadOnce)
        options.downloaderUi = backend == ui::Backend::Desktop    ? "desktop"
                               : backend == ui::Backend::Terminal ? "terminal"
                                                                  : "batch";
    // ReportNoDesktop handles the case where desktop was chosen without a display, and the run
    // exits with the bad-usage status.
    if (ui::ReportNoDesktop(backend)) return kBadUsage;

    // Scripts read the batch interface's output; a person watches a long conversion.
    options.showProgress = backend != ui::Backend::Batch;
    // Installed before RunDownLoad creates any temporary file, so a signal during the conversion
    // or the download still finds the cleanup in place.
    platform::InstallSignalCleanup();
    const auto ui = ui::CreateUi(backend);
    return download::RunDownLoad(files.front(), *ui, options);
}
