// download: puts a QDT, vCard or vCalendar file into the organizer through the downloader.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend.hpp"
#include "ui/ui.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const ui::Backend backend = ui::ChooseBackend(args);
    if (args.empty()) return 0;
    if (args.front().rfind("--ui=", 0) == 0) {
        std::fprintf(stderr, "download: unknown user interface %s (terminal or batch)\n",
                     args.front().c_str() + 5);
        return 0;
    }
    const auto ui = ui::CreateUi(backend);
    return RunDownLoad(args.front(), *ui);
}
