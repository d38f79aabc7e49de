// porter: loads one QDT file into an organizer.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "platform/serial.hpp"
#include "porter/app.hpp"
#include "porter/settings.hpp"
#include "ui/ui.hpp"

namespace {

void PrintHelp() {
    std::printf(
        "Usage: porter [--ui=desktop|--ui=terminal|--ui=batch] [QDT-FILE]\n"
        "       porter [--ui=...] --load QDT-FILE\n"
        "\n"
        "Shows what QDT-FILE holds and loads it into the organizer on the chosen COM port.\n"
        "Keys in the terminal: L Load, O Options..., X Exit.\n"
        "\n"
        "  --load         start up on QDT-FILE, carry out Load once as the button would\n"
        "                 (messages and dialogs through the chosen back-end), then end.\n"
        "                 Exit status 0 when the Load ended with \"Download Complete\",\n"
        "                 1 when it failed or was cancelled, 2 for a bad command line\n"
        "  --ui=desktop   windows (the default when DISPLAY or WAYLAND_DISPLAY is set;\n"
        "                 only in builds with the desktop back-end)\n"
        "  --ui=terminal  draw the form in this terminal (the default on a terminal)\n"
        "  --ui=batch     no questions: messages go to standard error as \"caption: text\",\n"
        "                 the form's fields to standard output, answers come from the file\n"
        "                 named by %s (see platform/ui/README.md)\n"
        "  --help         this text\n"
        "\n"
        "Settings file: %s\n"
        "  (Porter.ini beside the program when it exists there, otherwise the one in\n"
        "  ${XDG_CONFIG_HOME:-~/.config}/porter/, created when the program first closes)\n"
        "  [Install] Language=Ger|Fre|Ita|Dut|Spa|Por   texts from ResGer.so ... ResPor.so\n"
        "  [Commport] Port=1..9  Mode=0 docking station|1 infrared  GX7IR=0|1\n"
        "             DM_IrDA_OK_TIMEOUT=minutes  GX_IrDA_WSYSERROR_TIMEOUT=minutes\n"
        "  [Window] Caption=window title  MBCaption=caption of the messages\n"
        "  [TypeIdentify] Type=1 JEX|2 RV  JeXTimeout=ms  RVTimeout=ms (1000..10000)\n"
        "  [Ports] COM1=/dev/serial/by-id/...   a device for a COM name\n"
        "\n"
        "COM ports (COM<n>_DEVICE in the environment comes first, then [Ports], then the\n"
        "serial devices found):\n",
        ui::kScriptVariable, platform::SettingsFilePath(porter::kSettingsFileName).c_str());
    for (const platform::ComPortEntry& entry : platform::ListComPorts()) {
        std::printf("  COM%d  %s (%s)\n", entry.number,
                    entry.port.device.empty() ? "-" : entry.port.device.c_str(),
                    platform::PortSourceName(entry.port.source));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ui::Backend backend = ui::ChooseBackend(args);
    std::optional<std::string> file;
    bool loadOnce = false;
    std::string loadFile;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--load") {
            if (loadOnce || i + 1 >= args.size()) {
                std::fprintf(stderr, "porter: --load needs one QDT file (try --help)\n");
                return 2;
            }
            loadOnce = true;
            loadFile = args[++i];
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "porter: unknown option %s (try --help)\n", arg.c_str());
            return 2;
        }
        // The first file name counts, as the framework's command-line parser has it.
        if (!file) file = arg;
    }
    if (loadOnce && file) {
        std::fprintf(stderr, "porter: --load takes the one QDT file to load (try --help)\n");
        return 2;
    }
    std::unique_ptr<ui::Ui> ui = ui::CreateUi(backend);
    porter::CSENDADINApp app(*ui);
    return loadOnce ? app.RunLoadOnce(loadFile) : app.Run(file);
}
