// Choosing the back-end from the command line and the display, and making it.
#include "ui/backend_choice.hpp"

#include "backends.hpp"

#include "platform/io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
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

// Whether the toolkit's platform needs a display server: QT_QPA_PLATFORM may name plug-ins
// that draw without one (offscreen, vnc, linuxfb), or a list of them tried in turn.
bool PlatformNeedsDisplay() {
    if (!Set("QT_QPA_PLATFORM")) return true;
    std::string_view list = std::getenv("QT_QPA_PLATFORM");
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(';'));
        const std::string_view plugin = entry.substr(0, entry.find(':'));
        if (plugin != "xcb" && plugin.substr(0, 7) != "wayland") return false;
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
    }
    return true;
}

std::string Named(const char* variable) {
    return Set(variable) ? std::string(variable) + "=" + std::getenv(variable) : std::string();
}

}  // namespace

std::string WhyNoDesktop() {
    if (!DesktopAvailable()) return "this build has no windows (--ui=terminal and --ui=batch work)";
    if (!PlatformNeedsDisplay() || DisplayThere()) return {};
    std::string named = Named("DISPLAY");
    if (const std::string wayland = Named("WAYLAND_DISPLAY"); !wayland.empty())
        named = named.empty() ? wayland : named + " and " + wayland;
    return "--ui=desktop needs a display, and " +
           (named.empty() ? std::string("neither DISPLAY nor WAYLAND_DISPLAY is set")
                          : named + " names none that is there") +
           " (--ui=terminal and --ui=batch need none)";
}

bool ReportNoDesktop(Backend backend) {
    if (backend != Backend::Desktop) return false;
    const std::string why = WhyNoDesktop();
    if (why.empty()) return false;
    platform::WriteAll(STDERR_FILENO, std::string(program_invocation_short_name) + ": " + why + "\n");
    return true;
}

Backend ChooseBackend(std::vector<std::string>& args, bool* asked) {
    Backend chosen = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) ? Backend::Terminal : Backend::Batch;
    if (DesktopAvailable() && DisplayThere()) chosen = Backend::Desktop;
    if (asked != nullptr) *asked = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--ui=terminal" || *it == "--ui=batch" || (*it == "--ui=desktop" && DesktopAvailable())) {
            chosen = *it == "--ui=terminal" ? Backend::Terminal
                     : *it == "--ui=batch"  ? Backend::Batch
                                            : Backend::Desktop;
            if (asked != nullptr) *asked = true;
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
