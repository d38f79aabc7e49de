/*
 * Chooses between the terminal and batch back-ends and builds the chosen one. ChooseBackend
 * defaults to the terminal only when both standard input and standard output are terminals, and
 * lets a --ui= argument override that. CreateUi configures the batch back-end from the
 * environment: the program name, a transcript path and the whole script text, which is read once
 * here.
 */
#include "ui/ui.hpp"

#include "backends.hpp"

#include "platform/io.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ui {

Backend ChooseBackend(std::vector<std::string>& args) {
    Backend chosen = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) ? Backend::Terminal : Backend::Batch;
    // Every --ui=terminal or --ui=batch is removed from args and the last one wins. For example,
    // {"a", "--ui=batch", "--ui=terminal"} gives Terminal and leaves {"a"}. Any other --ui= value
    // stays in args.
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--ui=terminal" || *it == "--ui=batch") {
            chosen = *it == "--ui=terminal" ? Backend::Terminal : Backend::Batch;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return chosen;
}

std::unique_ptr<Ui> CreateUi(Backend backend) {
    if (backend == Backend::Terminal) return detail::CreateTerminalUi(STDIN_FILENO, STDOUT_FILENO);

    detail::BatchSettings settings;
    settings.program = program_invocation_short_name;
    if (const char* transcript = std::getenv(kTranscriptVariable)) settings.transcriptPath = transcript;
    // An empty script variable counts as unset. An unreadable file is only reported, and the batch
    // back-end is still built with no script text.
    if (const char* script = std::getenv(kScriptVariable); script != nullptr && *script != '\0') {
        std::ifstream in(script, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            settings.scriptText = text.str();
        } else {
            platform::WriteAll(STDERR_FILENO, std::string("ui script: cannot read ") + script + "\n");
        }
    }
    return detail::CreateBatchUi(settings);
}

}  // namespace ui
