#pragma once
// Everything a person sees goes through this interface. Back-ends: desktop (Qt windows, when
// built with it), terminal (interactive), batch (scripts and tests, with a transcript).
//
// Threads: every member of Ui, and of the views and timers it hands out, is called on the UI
// thread (the thread that created the Ui), with one exception: Post, which any thread may
// call. A worker thread reaches the window only through Post; the UI thread watches a worker
// with a timer. The loop that runs posted work, timers and input belongs to the back-end
// (RunForm, RunUntil, PumpMessages), so a toolkit that owns its event loop fits behind it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog.hpp"

namespace ui {

enum class Icon { None, Information, Exclamation, Stop, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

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
    // True once the user pressed Cancel (or Ctrl-C in the terminal). The dialog stays open.
    virtual bool CancelPressed() const = 0;
    // Forgets a Cancel press (the caller decided to go on).
    virtual void ClearCancel() = 0;
    // Owner for message boxes shown while the dialog is open.
    virtual WindowId Id() const = 0;
    // Puts the dialog in front again after another program's window covered it.
    virtual void BringToFront() = 0;
};

struct ProgressRequest {
    std::string title;
    bool showBar = true;
    WindowId owner = nullptr;
    // The dialog's layout for a back-end that draws windows: controls named "status",
    // "bar", "detail" and "cancel". Without controls the back-end uses its own.
    DialogTemplate layout{};
};

// A small modeless window with a frame title and one line of text ("Now Converting...").
class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual WindowId Id() const = 0;
};

// The program's main window: a dialog template whose buttons are its commands.
class MainForm {
public:
    virtual ~MainForm() = default;
    // Shows the template (again, when texts changed). Commands come through Ui::RunForm.
    virtual void Show(const DialogTemplate& form) = 0;
    // A disabled form takes no commands (while the progress dialog is open).
    virtual void SetEnabled(bool enabled) = 0;
    virtual WindowId Id() const = 0;
};

// A repeating timer; it stops when this object is destroyed.
class Timer {
public:
    virtual ~Timer() = default;
};

class Ui {
public:
    virtual ~Ui() = default;

    // Any thread: queues work to run on the UI thread, in order, inside PumpMessages, RunUntil
    // or RunForm. Wakes a waiting loop at once.
    virtual void Post(std::function<void()> work) = 0;
    // A repeating timer: tick runs on the UI thread every intervalMs of the platform clock
    // (platform::CurrentClock(), so a test clock drives it) while the UI thread is inside
    // PumpMessages, RunUntil or RunForm. A slow tick delays the next one; ticks never pile up.
    virtual std::unique_ptr<Timer> StartTimer(uint32_t intervalMs, std::function<void()> tick) = 0;
    // A nested loop: runs posted work, timers and input (Cancel of an open progress dialog)
    // until done() is true. done() is checked before the first wait and after every event;
    // the loop blocks between events, it never polls in steps.
    virtual void RunUntil(const std::function<bool()>& done) = 0;
    // The program's main loop: hands the control id of each button the user presses to
    // onCommand (the form's cancelId when the user closes the window) and runs posted work
    // and timers in between, until closeRequested() is true. The program never blocks
    // waiting for a command itself, so a toolkit can own the loop and call back.
    virtual void RunForm(MainForm& form, const std::function<void(uint32_t)>& onCommand,
                         const std::function<bool()>& closeRequested) = 0;

    virtual Answer ShowMessage(const MessageBoxRequest& request) = 0;

    // Called by every wait that must keep the user interface alive; where Cancel is noticed.
    virtual void PumpMessages() = 0;

    virtual std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) = 0;
    virtual std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle, const std::string& text) = 0;

    // A modal dialog drawn from its template; returns once a button closed it.
    virtual DialogResult RunDialog(const DialogTemplate& dialog) = 0;

    virtual std::unique_ptr<MainForm> OpenMainForm(const DialogTemplate& form) = 0;
};

// The batch back-end reads its answers from the file named by this variable and appends
// what it shows to the file named by the other (see platform/ui/README.md).
inline constexpr const char* kScriptVariable = "ORGANIZER_UI_SCRIPT";
inline constexpr const char* kTranscriptVariable = "ORGANIZER_UI_TRANSCRIPT";

}  // namespace ui
