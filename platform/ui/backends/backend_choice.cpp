// Choosing the back-end from the command line and the display, and making it.
#include "ui/backend_choice.hpp"

#include "backends.hpp"

#include "platform/io.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ui {

bool DesktopAvailable() {
#ifdef UI_HAS_DESKTOP
    return true;
#else
    return false;
#endif
}

namespace {

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether the display the environment names can be there: the toolkit ends the process when
// it cannot connect, so a stale DISPLAY (a closed X session, ssh without forwarding) must
// fall back to the terminal or batch instead. A local X display has its socket, a Wayland
// display its socket in the runtime folder; a remote display is taken on trust.
bool DisplayThere() {
    if (Set("WAYLAND_DISPLAY")) {
        std::string socket = std::getenv("WAYLAND_DISPLAY");
        if (socket.front() != '/' && Set("XDG_RUNTIME_DIR"))
            socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + socket;
        if (::access(socket.c_str(), F_OK) == 0) return true;
    }
    if (!Set("DISPLAY")) return false;
    const std::string display = std::getenv("DISPLAY");
    if (display.front() != ':') return true;
    const std::string number =
        display.substr(1, display.find('.') == std::string::npos ? std::string::npos : display.find('.') - 1);
    return ::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
}

}  // namespace

Backend ChooseBackend(std::vector<std::string>& args) {
    Backend chosen = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) ? Backend::Terminal : Backend::Batch;
    if (DesktopAvailable() && DisplayThere()) chosen = Backend::Desktop;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--ui=terminal" || *it == "--ui=batch" || (*it == "--ui=desktop" && DesktopAvailable())) {
            chosen = *it == "--ui=terminal" ? Backend::Terminal
                     : *it == "--ui=batch"  ? Backend::Batch
                                            : Backend::Desktop;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return chosen;
}

std::unique_ptr<Ui> CreateUi(Backend backend) {
    if (backend == Backend::Terminal) return detail::CreateTerminalUi(STDIN_FILENO, STDOUT_FILENO);

    // The script and the transcript serve the batch back-end, and the desktop's test seam.
    const std::string program = program_invocation_short_name;
    std::string transcriptPath;
    if (const char* transcript = std::getenv(kTranscriptVariable)) transcriptPath = transcript;
    std::string scriptText;
    const char* script = std::getenv(kScriptVariable);
    const bool scripted = script != nullptr && *script != '\0';
    if (scripted) {
        std::ifstream in(script, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            scriptText = text.str();
        } else {
            platform::WriteAll(STDERR_FILENO, std::string("ui script: cannot read ") + script + "\n");
        }
    }
#ifdef UI_HAS_DESKTOP
    if (backend == Backend::Desktop) return detail::CreateDesktopUi(program, {scripted, scriptText, transcriptPath});
#endif

    detail::BatchSettings settings;
    settings.program = program;
    settings.transcriptPath = transcriptPath;
    settings.scriptText = scriptText;
    return detail::CreateBatchUi(settings);
}

}  // namespace ui
