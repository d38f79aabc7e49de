#pragma once
// Everything a person sees goes through this interface. Back-ends: terminal (interactive),
// batch (scripts and tests, with a transcript); a desktop back-end plugs in later without
// changes to callers.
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
    // True once the user pressed Cancel (or Ctrl-C in the terminal). The dialog stays open.
    virtual bool CancelPressed() const = 0;
    // Forgets a Cancel press (the caller decided to go on).
    virtual void ClearCancel() = 0;
    // Owner for message boxes shown while the dialog is open.
    virtual WindowId Id() const = 0;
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

// A drop-down list: the user picks one entry (selected: index, -1 for none).
struct Choice {
    std::string label;
    std::vector<std::string> entries;
    int selected = -1;
    bool visible = true;
};

// The Options dialog. All texts come from the caller (a language library may replace them).
struct OptionsDialogRequest {
    std::string caption;
    std::string communicationsGroup;
    Choice port;
    Choice path;  // hidden (visible = false) when the program offers one path only
    std::vector<std::string> notes;  // lines of advice under the lists
    std::string telGroup;
    Choice tel;
    std::string okText;
    std::string cancelText;
    WindowId owner = nullptr;
};

struct OptionsDialogAnswer {
    int port = -1;
    // Whether the user changed the port selection: a port number is taken from the list
    // only then.
    bool portChangedByUser = false;
    int path = -1;
    int tel = -1;
};

// The category chooser: the organizer has no free category, the user picks an existing one.
struct CategoryChooserRequest {
    std::string caption;
    std::vector<std::string> prompts;  // lines of text above and below the fixed fields
    std::string destinationLabel;
    std::string destination;
    std::string categoryLabel;
    std::string category;
    Choice categories;
    std::string okText;
    std::string cancelText;
    WindowId owner = nullptr;
};

// The downloader's main form: labelled display strings and three buttons. Button texts
// carry their access key after '&' ("E&xit").
struct FormField {
    std::string label;
    std::string value;
};

struct MainFormModel {
    std::string windowTitle;
    std::vector<FormField> fields;
    std::string loadButton;
    std::string optionsButton;
    std::string exitButton;
};

enum class FormCommand { Load, Options, Exit };

class MainForm {
public:
    virtual ~MainForm() = default;
    // Shows the model (again, when it changed). Commands come through Ui::RunForm.
    virtual void Show(const MainFormModel& model) = 0;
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
    // The program's main loop: hands each command of the form to onCommand (Exit too, when
    // the user closes the window) and runs posted work and timers in between, until
    // closeRequested() is true. The program never blocks waiting for a command itself, so a
    // toolkit can own the loop and call back.
    virtual void RunForm(MainForm& form, const std::function<void(FormCommand)>& onCommand,
                         const std::function<bool()>& closeRequested) = 0;

    virtual Answer ShowMessage(const MessageBoxRequest& request) = 0;

    // Called by every wait that must keep the user interface alive; where Cancel is noticed.
    virtual void PumpMessages() = 0;

    virtual std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) = 0;
    virtual std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle,
                                                           const std::string& text) = 0;

    // Modal dialogs: nothing when the user cancels.
    virtual std::optional<OptionsDialogAnswer> ShowOptions(const OptionsDialogRequest& request) = 0;
    // The index of the chosen entry (-1 when none is selected).
    virtual std::optional<int> ChooseCategory(const CategoryChooserRequest& request) = 0;

    virtual std::unique_ptr<MainForm> OpenMainForm(const MainFormModel& model) = 0;
};

enum class Backend { Terminal, Batch };

// Picks the back-end from "--ui=terminal" / "--ui=batch" among the arguments (removing the
// option from args); without it: terminal when standard input and output are terminals,
// batch otherwise. An unknown --ui= value is left in args for the program to refuse.
Backend ChooseBackend(std::vector<std::string>& args);

// The batch back-end reads its answers from the file named by this variable and appends
// what it shows to the file named by the other (see platform/ui/README.md).
inline constexpr const char* kScriptVariable = "ORGANIZER_UI_SCRIPT";
inline constexpr const char* kTranscriptVariable = "ORGANIZER_UI_TRANSCRIPT";

std::unique_ptr<Ui> CreateUi(Backend backend);

}  // namespace ui
