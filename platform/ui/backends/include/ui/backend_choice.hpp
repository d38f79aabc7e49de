#pragma once
// Choosing a program's user-interface back-end and making it: the one place that knows every
// back-end, above the interface and the desktop library.
#include <memory>
#include <string>
#include <vector>

#include "ui/ui.hpp"

namespace ui {

enum class Backend { Terminal, Batch, Desktop };

// True when this build has the desktop back-end.
bool DesktopAvailable();

// Picks the back-end from "--ui=terminal" / "--ui=batch" / "--ui=desktop" among the
// arguments (removing the option from args); without it: desktop when WAYLAND_DISPLAY or
// DISPLAY names a display that is there (and the build has it), terminal when standard input
// and output are terminals, batch otherwise. An unknown --ui= value (and --ui=desktop in a
// build without it) is left in args for the program to refuse. asked, when given, says
// whether an option made the choice.
Backend ChooseBackend(std::vector<std::string>& args, bool* asked = nullptr);

// Why the desktop back-end cannot start here (no display for the toolkit, which would end
// the process), as one line for the program to print; empty when it can.
std::string WhyNoDesktop();
// For the desktop back-end when it cannot start: prints "program: why" on standard error and
// returns true; the program then ends with status 2, since its command line asked for it.
bool ReportNoDesktop(Backend backend);

// The back-end, with the script and transcript the variables of ui/ui.hpp name.
std::unique_ptr<Ui> CreateUi(Backend backend);

}  // namespace ui
