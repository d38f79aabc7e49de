#pragma once
// Everything a person sees goes through this interface. Back-ends: terminal (interactive),
// batch (scripts and tests, with a transcript); a desktop back-end plugs in later without
// changes to callers.
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class Icon { None, Information, Exclamation, Stop, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

// Identifies the window that owns a message box or dialog; null: no owner.
using WindowId = const void*;

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    WindowId owner = nullptr;
};

// The progress dialog as drawn; what it shows is decided by the caller.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetStatus(const std::string& text) = 0;
    // Bar position in percent (0..100).
    virtual void SetPercent(int percent) = 0;
    // Free text under the bar (for example a byte count).
    virtual void SetDetail(const std::string& text) = 0;
    // True once the user pressed Cancel (or Ctrl-C in the terminal).
    virtual bool CancelPressed() const = 0;
};

struct ProgressRequest {
    std::string title;
    bool showBar = true;
    WindowId owner = nullptr;
};

// A small modeless window with a frame title and one line of text ("Now Converting...").
class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual WindowId Id() const = 0;
};

class Ui {
public:
    virtual ~Ui() = default;

    virtual Answer ShowMessage(const MessageBoxRequest& request) = 0;

    // Called by every wait that must keep the user interface alive; where Cancel is noticed.
    virtual void PumpMessages() = 0;

    virtual std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) = 0;
    virtual std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle,
                                                           const std::string& text) = 0;
};

enum class Backend { Terminal, Batch };

// Picks the back-end from "--ui=terminal" / "--ui=batch" among the arguments (removing the
// option from args); without it: terminal when standard input and output are terminals,
// batch otherwise.
Backend ChooseBackend(std::vector<std::string>& args);
std::unique_ptr<Ui> CreateUi(Backend backend);

}  // namespace ui
