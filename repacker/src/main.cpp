#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "converter_app.hpp"
#include "decimal.hpp"
#include "qdt_read.hpp"
#include "ui/ui.hpp"

namespace {

constexpr int32_t kDefaultCategory = 13;

const char kHelp[] =
    "Usage: repacker [--ui=desktop|--ui=terminal|--ui=batch] qdt-file box-file [CTGNo]\n"
    "\n"
    "Converts the data section of a QDT file (qdt-file) into the box file of the GX\n"
    "organizers (box-file, created or replaced). CTGNo is the category number written into\n"
    "every record, a decimal number; 13 when absent. The downloader runs this program for GX\n"
    "organizers; it can also be run by hand.\n"
    "\n"
    "Exit status: 0 when the box file is complete, 255 after an error it has shown.\n"
    "--ui picks the user interface; without it: windows when DISPLAY or WAYLAND_DISPLAY is\n"
    "set (in builds with the desktop back-end), terminal when run on a terminal, batch\n"
    "otherwise (message boxes on standard error as \"caption: text\").\n";

void ShowPlainMessage(ui::Ui& ui, const std::string& text, const std::string& caption)
{
    ui::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = ui::Buttons::Ok;
    ui.ShowMessage(request);
}

int Convert(ui::Ui& ui, const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        ShowPlainMessage(ui, "Usage : repacker qdt-file box-file [CTGNo]", "Error!");
        return -1;
    }
    const int32_t category = args.size() >= 3 ? ReadDecimal(args[2]) : kDefaultCategory;
    QDTRead reader(args[0], args[1], category, ui);
    TQDTApp app("title", reader, ui);
    return app.Run();
}

}  // namespace

// repacker qdt-file box-file [CTGNo] [--ui=terminal|batch]
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const ui::Backend backend = ui::ChooseBackend(args);
    std::unique_ptr<ui::Ui> ui = ui::CreateUi(backend);
    try {
        return Convert(*ui, args);
    } catch (const QDTRead::Abort&) {
        return -1;
    } catch (const std::bad_alloc&) {
        ShowPlainMessage(*ui, "Out of memory", "Error!");
    } catch (const std::exception&) {
        ShowPlainMessage(*ui, "Unhandled exception!", "Error!");
    }
    return -1;
}
