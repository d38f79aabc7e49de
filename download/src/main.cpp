// download: puts a QDT, vCard or vCalendar file into the organizer through the downloader.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend.hpp"
#include "ui/ui.hpp"

namespace {

const char kUsage[] =
    "usage: download [--ui=desktop|--ui=terminal|--ui=batch] [--load] FILE\n"
    "\n"
    "Loads FILE into the organizer through the downloader (porter, started from this\n"
    "program's folder). A QDT file goes to the downloader as it is. A vCard (.vcf) or\n"
    "vCalendar (.vcs) file, or a file whose first line begins such an object, is first\n"
    "converted into a temporary QDT file (prefix TW, in $TMPDIR), which is deleted when the\n"
    "downloader ends.\n"
    "\n"
    "--load starts the downloader as \"porter --load\": it loads the file at once and\n"
    "ends; the exit status is then the downloader's (0 when the file was loaded, 1 when\n"
    "it was not).\n"
    "\n"
    "Message boxes carry the caption of Porter.ini, section [Window], key MBCaption\n"
    "(default \"Downloader\"). --ui picks the user interface; without it: terminal when run\n"
    "on a terminal, batch otherwise (message boxes on standard error).\n"
    "Set ORGANIZER_TRACE=1 to see the conversion's trace lines on standard error.\n"
    "\n"
    "Porter.ini, section [Convert]:\n"
    "  CodePage=NAME  the organizer's code page that text is converted into (an iconv name\n"
    "                 or a Windows code page number; default Windows-1252). Characters it\n"
    "                 lacks become \"?\". vCard 3.0/4.0 and iCalendar text is UTF-8 unless\n"
    "                 it says otherwise; vCard 2.1 without CHARSET is taken as it is.\n"
    "  Classic=1      converts as earlier versions did: no recoding, no local times, only\n"
    "                 the first calendar of a file, no summary, .ics by content only.\n"
    "A calendar (.ics too) has its times put into local time ($TZ). After a conversion a\n"
    "summary says how many contacts or events were converted and what was skipped, and why.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const ui::Backend backend = ui::ChooseBackend(args);
    const bool loadOnce = !args.empty() && args.front() == "--load";
    if (loadOnce) args.erase(args.begin());
    if (args.empty()) return loadOnce ? 1 : 0;
    if (args.front() == "--help" || args.front() == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.front().rfind("--ui=", 0) == 0) {
        std::fprintf(stderr, "download: unknown user interface %s (desktop, terminal or batch)\n",
                     args.front().c_str() + 5);
        return 0;
    }
    const auto ui = ui::CreateUi(backend);
    return RunDownLoad(args.front(), *ui, loadOnce);
}
