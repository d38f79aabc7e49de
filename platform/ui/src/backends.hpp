#pragma once
// The back-ends behind CreateUi. Tests create them with explicit descriptors.
#include <memory>
#include <string>

#include "ui/ui.hpp"

namespace ui::detail {

// Batch: answers from scriptText (lines for other programs skipped), transcript appended
// to transcriptPath when it is not empty, message boxes and script errors written to the
// errors descriptor, the form's display strings to the output descriptor.
struct BatchSettings {
    std::string program;
    std::string scriptText;
    std::string transcriptPath;
    int output = 1;
    int errors = 2;
};
std::unique_ptr<Ui> CreateBatchUi(const BatchSettings& settings);

// Terminal: keys read from input, screens written to output (a terminal, normally the
// same one).
std::unique_ptr<Ui> CreateTerminalUi(int input, int output);

// What drives the desktop back-end instead of a person (a test seam, see
// desktop/script_driver.hpp): a script whose answers press the windows' widgets, and the
// transcript of what they show.
struct DesktopDrive {
    // ORGANIZER_UI_SCRIPT was set: the form closes once the script has no command left.
    bool scripted = false;
    std::string scriptText;
    std::string transcriptPath;
};

// Desktop (only in builds with the Qt back-end): Qt widgets; creates the application object
// on the calling thread, which becomes the UI thread. The toolkit picks its platform
// (QT_QPA_PLATFORM=offscreen for tests).
std::unique_ptr<Ui> CreateDesktopUi(const std::string& program, const DesktopDrive& drive = {});

}  // namespace ui::detail
