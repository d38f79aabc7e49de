// The terminal back-end: forms, messages and progress drawn on a terminal.
#include "backends.hpp"

#include "platform/io.hpp"

#include "interrupt.hpp"
#include "event_loop.hpp"
#include "terminal_io.hpp"
#include "terminal_screen.hpp"
#include "ui_text.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

namespace ui::detail {
namespace {

// The first sequence clears the screen and homes the cursor. The second returns to column 0 and
// erases to the end of the line, so the progress line can be rewritten in place.
constexpr const char* kClearScreen = "\x1b[2J\x1b[H";
constexpr const char* kClearLine = "\r\x1b[K";

// Raw mode turns off the terminal's own CR LF translation for input only; output keeps it,
// but text is written with explicit CR LF so that it lines up either way.
std::string Crlf(std::string_view text) {
    // Every line gets its own CR LF, including the last one.
    std::string result;
    for (const std::string& line : Lines(text)) result += line + "\r\n";
    return result;
}

// Every mark is four characters wide, so ShowMessage indents the following lines of a message by
// mark.size() to line up under the first.
const char* IconMark(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return "(i) ";
        case Icon::Exclamation:
            return "(!) ";
        case Icon::Stop:
            return "(X) ";
        case Icon::Question:
            return "(?) ";
        case Icon::None:
            break;
    }
    return "";
}

// Used only for the keys of an open progress dialog, where 'c' and 'C' also cancel.
bool IsCancelKey(int key) {
    return key == kKeyEscape || key == kKeyInterrupt || key == 'c' || key == 'C';
}

// Pads with spaces up to the width and never shortens a text that is already wider.
std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

class TerminalUi;

// For its whole life, the view keeps the input in raw mode (so Escape arrives without Enter) and
// keeps an interrupt guard (so Ctrl-C raises the flag instead of ending the program). cancel_ is
// mutable because the const methods Press and CancelPressed set it.
class TerminalProgress final : public ProgressView {
public:
    TerminalProgress(TerminalUi& ui, const ProgressRequest& request);
    ~TerminalProgress() override;
    void SetStatus(const std::string& text) override;
    void SetPercent(int percent) override;
    void SetDetail(const std::string& text) override;
    bool CancelPressed() const override;
    void ClearCancel() override { cancel_.store(false); }
    WindowId Id() const override { return this; }
    void BringToFront() override;

    void Press() const;
    // The caller must already hold the ui's mutex.
    void Draw() const;  // under the ui's lock

private:
    TerminalUi& ui_;
    // Members are built in declaration order: raw mode first, then the interrupt guard. They are
    // destroyed in reverse order.
    RawMode rawMode_;
    InterruptGuard interruptGuard_;
    std::string title_;
    bool showBar_;
    std::string status_;
    std::string detail_;
    int percent_ = 0;
    mutable std::atomic<bool> cancel_{false};
};

class TerminalStatusWindow final : public StatusWindow {
public:
    TerminalStatusWindow(TerminalUi& ui, std::string title) : ui_(ui), title_(std::move(title)) {}
    void SetText(const std::string& text) override;
    WindowId Id() const override { return this; }

private:
    TerminalUi& ui_;
    std::string title_;
};

// The button a key presses: its access key, Enter the default button; nothing for others.
std::optional<uint32_t> ButtonForKey(const DialogTemplate& dialog, int key) {
    if (key == kKeyEnter) {
        if (const DialogControl* button = dialog.DefaultButton()) return button->id;
        return std::nullopt;
    }
    // The arrow keys, kKeyNone and kKeyEnd lie outside the byte range and never match a button.
    if (key < 0 || key >= 0x100) return std::nullopt;
    for (const DialogControl& control : dialog.controls) {
        char access = ParseMnemonic(control.text).key;
        if (IsButton(control.kind) && control.visible && access != 0 && std::tolower(key) == access) return control.id;
    }
    return std::nullopt;
}

// The check box among the dialog's lists whose access key this is.
std::optional<size_t> BoxForKey(const std::vector<DialogControl*>& lists, int key) {
    if (key < 0 || key >= 0x100) return std::nullopt;
    for (size_t i = 0; i < lists.size(); ++i) {
        char access = ParseMnemonic(lists[i]->text).key;
        if (lists[i]->kind == ControlKind::CheckBox && access != 0 && std::tolower(key) == access) return i;
    }
    return std::nullopt;
}

// Keeps its own copy of the template, which Show replaces and Draw renders with no list focused.
class TerminalForm final : public MainForm {
public:
    TerminalForm(TerminalUi& ui, DialogTemplate form) : ui_(ui), form_(std::move(form)) {}
    void Show(const DialogTemplate& form) override;
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    // The button a key presses (the end of input and Ctrl-C close the form); nothing for
    // other keys and while the form is disabled.
    std::optional<uint32_t> CommandForKey(int key) const;
    // Draws the form again (after a dialog covered it).
    void Redraw() const;
    WindowId Id() const override { return this; }

    void Draw() const;

private:
    TerminalUi& ui_;
    DialogTemplate form_;
    bool enabled_ = true;
};

// A single mutex keeps message boxes, dialogs, forms and the progress line from writing to the
// screen or reading keys at the same time. progress_ lists the open progress dialogs with the
// newest last, and only that newest one receives Cancel.
class TerminalUi final : public Ui {
public:
    TerminalUi(int input, int output) : input_(input), output_(output) {}

    // The lock is held until the box is answered, so progress updates from other callers wait
    // until then.
    Answer ShowMessage(const MessageBoxRequest& request) override {
        std::lock_guard lock(mutex_);
        RawMode raw(input_);
        std::vector<std::string> lines = Lines(request.text);
        std::string mark = IconMark(request.icon);
        // The '&' marks each button's access letter for ParseMnemonic.
        std::vector<std::pair<Answer, std::string>> buttons;
        switch (request.buttons) {
            case Buttons::Ok:
                buttons = {{Answer::Ok, "&OK"}};
                break;
            case Buttons::OkCancel:
                buttons = {{Answer::Ok, "&OK"}, {Answer::Cancel, "&Cancel"}};
                break;
            case Buttons::YesNo:
                buttons = {{Answer::Yes, "&Yes"}, {Answer::No, "&No"}};
                break;
            case Buttons::YesNoCancel:
                buttons = {{Answer::Yes, "&Yes"}, {Answer::No, "&No"}, {Answer::Cancel, "&Cancel"}};
                break;
        }
        std::string buttonLine;
        for (const auto& [answer, text] : buttons) buttonLine += "[ " + ParseMnemonic(text).shown + " ]  ";

        // The box is as wide as the widest of the caption, the button line and each message line
        // with its mark. For example, a 10-character caption, "[ OK ]  " (8 characters) and "Hi"
        // with a 4-character mark give a width of 10 and a 14-character rule.
        size_t width = std::max(request.caption.size(), buttonLine.size());
        for (const std::string& line : lines) width = std::max(width, line.size() + mark.size());
        std::string rule = "+" + std::string(width + 2, '-') + "+";
        // While a progress line is open, the cursor is still on it with no line end, so an extra
        // line break starts the box below it.
        std::string box = std::string(progress_.empty() ? "" : "\r\n") + "\r\n" + rule + "\r\n";
        box += "| " + Pad(request.caption, width) + " |\r\n" + rule + "\r\n";
        for (size_t i = 0; i < lines.size(); ++i)
            box += "| " + Pad((i == 0 ? mark : std::string(mark.size(), ' ')) + lines[i], width) + " |\r\n";
        box += "| " + Pad("", width) + " |\r\n| " + Pad(buttonLine, width) + " |\r\n" + rule + "\r\n";
        platform::WriteAll(output_, box);

        // Enter keeps the default answer of the buttons given.
        Answer result = DefaultAnswer(request.buttons);
        for (;;) {
            int key = ReadKey(input_, -1);
            // A wait with no time limit can still return kKeyNone, when read finds no byte ready,
            // so the loop simply asks again.
            if (key == kKeyNone) continue;
            if (key == kKeyEnter) break;
            // The end of the input counts as Escape, so a closed input answers the box instead of
            // leaving it waiting.
            if (key == kKeyEnd || key == kKeyEscape || key == kKeyInterrupt) {
                // Escape answers the way out the box offers: Cancel, else No, else OK.
                for (Answer way : {Answer::Cancel, Answer::No, Answer::Ok}) {
                    if (AnswerFits(way, request.buttons)) {
                        result = way;
                        break;
                    }
                }
                break;
            }
            // The byte check comes first, so the arrow keys never reach std::tolower.
            auto chosen = std::find_if(buttons.begin(), buttons.end(), [&](const auto& button) {
                return key < 0x100 && ParseMnemonic(button.second).key == std::tolower(key);
            });
            if (chosen != buttons.end()) {
                result = chosen->first;
                break;
            }
        }
        // Redraws the progress line below the box, because the box scrolled it away.
        RedrawProgress();
        return result;
    }

    // Reads the progress dialog's keys and then runs the work and timers that are due, without
    // waiting.
    void PumpMessages() override {
        TakeProgressKeys();
        loop_.RunPending();
    }

    void Post(std::function<void()> work) override { loop_.Post(std::move(work)); }

    std::unique_ptr<Timer> StartTimer(uint32_t intervalMs, std::function<void()> tick) override {
        return loop_.StartTimer(intervalMs, std::move(tick));
    }

    // Keys are read only while a progress dialog is open (for its Cancel); otherwise they
    // stay for the dialog or form that asks next.
    void RunUntil(const std::function<bool()>& done) override {
        RunLoopUntil(
            loop_, done,
            [this] {
                std::lock_guard lock(mutex_);
                // Once the input has ended, it is no longer waited on; an ended input would report
                // ready in every round.
                return progress_.empty() || inputEnded_ ? -1 : input_;
            },
            [this] { TakeProgressKeys(); });
    }

    void RunForm(MainForm& form, const std::function<void(uint32_t)>& onCommand,
                 const std::function<bool()>& closeRequested) override {
        // The form must be a TerminalForm from this ui's OpenMainForm.
        auto& terminalForm = static_cast<TerminalForm&>(form);
        RawMode raw(input_);
        terminalForm.Redraw();
        RunLoopUntil(
            loop_, closeRequested,
            [this] {
                std::lock_guard lock(mutex_);
                // An ended input would be readable for ever: the form then only closes.
                return inputEnded_ ? -1 : input_;
            },
            [&] {
                // Reads without waiting, because Wait has already reported the input as ready; the
                // result may still be kKeyNone.
                int key = ReadKey(input_, 0);
                // Remembers the end of the input so that later rounds stop waiting on it.
                if (key == kKeyEnd) {
                    std::lock_guard lock(mutex_);
                    inputEnded_ = true;
                }
                // CommandForKey turns the end of the input and Ctrl-C into the form's cancelId,
                // even while the form is disabled.
                if (std::optional<uint32_t> command = terminalForm.CommandForKey(key)) {
                    onCommand(*command);
                    // A command can show other output, so the form is drawn again unless that
                    // command closed it.
                    if (!closeRequested()) terminalForm.Redraw();
                }
            });
    }

    std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) override {
        // The view is built before the lock is taken; its raw mode and interrupt guard do not need
        // the lock.
        auto progress = std::make_unique<TerminalProgress>(*this, request);
        std::lock_guard lock(mutex_);
        progress_.push_back(progress.get());
        // Starts a fresh line, so the progress line does not overwrite what is already on the
        // screen.
        platform::WriteAll(output_, "\r\n");
        progress->Draw();
        return progress;
    }

    std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle, const std::string& text) override {
        auto window = std::make_unique<TerminalStatusWindow>(*this, frameTitle);
        window->SetText(text);
        return window;
    }

    // Up/Down (or Tab) move between the lists and check boxes, Left/Right change the entry
    // (Space too, or a box's bracketed letter, for a check box); a dialog with one list
    // changes it with Up/Down too. Enter presses the default button, a bracketed letter its
    // button, Escape and Ctrl-C the cancel button.
    DialogResult RunDialog(const DialogTemplate& dialog) override {
        // The whole dialog runs under the lock. Changes are made to the copy named shown, and
        // lists points into shown's controls, so that vector must not be resized while the dialog
        // runs.
        std::lock_guard lock(mutex_);
        RawMode raw(input_);
        DialogTemplate shown = dialog;
        std::vector<DialogControl*> lists;
        for (DialogControl& control : shown.controls)
            if (HoldsChoice(control.kind) && control.visible && control.id != 0) lists.push_back(&control);
        DialogResult result = DefaultResult(dialog);
        size_t focus = 0;
        const DialogControl* okButton = dialog.DefaultButton();
        const DialogControl* cancelButton = dialog.Find(dialog.cancelId);
        // The hint names the keys that apply: Up/Down moves between lists only when there are two
        // or more lists, and changes the entry when there is exactly one.
        std::string hint = "\r\n" + std::string(lists.size() > 1 ? "Up/Down: list   Left/Right: choose   "
                                                : lists.empty()  ? ""
                                                                 : "Up/Down: choose   ");
        if (std::any_of(lists.begin(), lists.end(),
                        [](const DialogControl* c) { return c->kind == ControlKind::CheckBox; }))
            hint += "Space: check   ";
        if (okButton != nullptr) hint += "Enter: " + OneLine(ParseMnemonic(okButton->text).shown) + "   ";
        if (cancelButton != nullptr) hint += "Esc: " + OneLine(ParseMnemonic(cancelButton->text).shown);
        for (;;) {
            uint32_t focusId = lists.empty() ? 0 : lists[focus]->id;
            platform::WriteAll(output_, std::string(kClearScreen) + DrawDialog(shown, focusId) + hint + "\r\n");
            int key = ReadKey(input_, -1);
            // Escape, Ctrl-C and the end of the input return the cancel id at once, without
            // copying the lists' selections.
            if (key == kKeyEnd || key == kKeyEscape || key == kKeyInterrupt) {
                result.button = dialog.cancelId;
                return result;
            }
            // Button keys are checked before the check boxes, so a letter that is the access key
            // of both a button and a box presses the button.
            if (std::optional<uint32_t> button = ButtonForKey(dialog, key)) {
                result.button = *button;
                break;
            }
            if (lists.empty()) continue;
            // A box's access key moves the focus to that box and then toggles it, as Space would.
            if (std::optional<size_t> box = BoxForKey(lists, key)) {
                focus = *box;
                key = ' ';
            }
            // With more than one list, Up and Down move the focus and wrap around; for example,
            // with 3 lists, Up from focus 0 goes to 2.
            bool single = lists.size() == 1;
            int step = 0;
            if (key == kKeyRight || (single && key == kKeyDown)) step = 1;
            if (key == kKeyLeft || (single && key == kKeyUp)) step = -1;
            if (!single && key == kKeyUp) focus = (focus + lists.size() - 1) % lists.size();
            if (!single && (key == kKeyDown || key == kKeyTab)) focus = (focus + 1) % lists.size();
            DialogControl& list = *lists[focus];
            // Left, Right and Space all toggle a check box; the direction does not matter.
            if (list.kind == ControlKind::CheckBox) {
                if (step == 0 && key != ' ') continue;
                list.selected = list.selected == 1 ? 0 : 1;
                result.changedByUser.insert(list.id);
                continue;
            }
            int count = static_cast<int>(list.entries.size());
            if (step == 0 || count == 0) continue;
            // Moves the selection with wrap-around: with 3 entries, selected 2 and step +1 give 0.
            // From no selection (-1), Right picks the first entry and Left the last.
            list.selected = list.selected < 0 ? (step > 0 ? 0 : count - 1) : (list.selected + step + count) % count;
            result.changedByUser.insert(list.id);
        }
        // After a button has been pressed, every focusable list reports its shown selection,
        // whether or not it was changed.
        for (const DialogControl* list : lists) result.selected[list->id] = list->selected;
        return result;
    }

    std::unique_ptr<MainForm> OpenMainForm(const DialogTemplate& form) override {
        auto shown = std::make_unique<TerminalForm>(*this, form);
        shown->Show(form);
        return shown;
    }

    // For the views.
    std::mutex& Mutex() { return mutex_; }
    // The input descriptor; TerminalProgress reads it to put the input into raw mode.
    int Input() const { return input_; }
    int Output() const { return output_; }
    // The caller must hold the mutex; the pointer is only removed, never deleted.
    void Forget(const TerminalProgress* progress) { std::erase(progress_, progress); }

private:
    // The open progress dialog's keys and Ctrl-C: Cancel.
    void TakeProgressKeys() {
        // Delivers both a Ctrl-C caught as a signal and the pending keys to the newest progress
        // dialog.
        std::lock_guard lock(mutex_);
        if (progress_.empty()) return;
        if (TakeInterrupt()) progress_.back()->Press();
        // Drains every key that is already waiting, without blocking. Keys that are not cancel
        // keys are discarded.
        for (;;) {
            int key = ReadKey(input_, 0);
            if (key == kKeyEnd) inputEnded_ = true;
            if (key == kKeyNone || key == kKeyEnd) break;
            if (IsCancelKey(key)) progress_.back()->Press();
        }
    }

    // The caller must hold the mutex.
    void RedrawProgress() {
        if (!progress_.empty()) progress_.back()->Draw();
    }

    int input_;
    int output_;
    // Protected by mutex_; once set, it is never cleared.
    bool inputEnded_ = false;
    EventLoop loop_;
    std::mutex mutex_;
    // Does not own the views: each TerminalProgress removes itself in its destructor.
    std::vector<TerminalProgress*> progress_;
};

TerminalProgress::TerminalProgress(TerminalUi& ui, const ProgressRequest& request)
    : ui_(ui), rawMode_(ui.Input()), title_(request.title), showBar_(request.showBar) {}

// Removes itself from the list under the lock, then ends the progress line with a line break.
TerminalProgress::~TerminalProgress() {
    std::lock_guard lock(ui_.Mutex());
    ui_.Forget(this);
    platform::WriteAll(ui_.Output(), "\r\n");
}

void TerminalProgress::SetStatus(const std::string& text) {
    std::lock_guard lock(ui_.Mutex());
    status_ = OneLine(text);
    Draw();
}

void TerminalProgress::SetPercent(int percent) {
    std::lock_guard lock(ui_.Mutex());
    percent_ = std::clamp(percent, 0, 100);
    Draw();
}

void TerminalProgress::SetDetail(const std::string& text) {
    std::lock_guard lock(ui_.Mutex());
    detail_ = OneLine(text);
    Draw();
}

// TakeInterrupt clears the flag, so a single Ctrl-C presses whichever progress dialog reads the
// flag first, here or in TakeProgressKeys.
bool TerminalProgress::CancelPressed() const {
    if (TakeInterrupt()) Press();
    return cancel_.load();
}

// Another program may have drawn over the screen: the progress line goes on the line in use.
void TerminalProgress::BringToFront() {
    std::lock_guard lock(ui_.Mutex());
    Draw();
}

void TerminalProgress::Press() const {
    cancel_.store(true);
}

// Builds the whole line and rewrites it in place. At 45 percent, 9 of the 20 bar cells are '#' and
// 11 are '.'. The line is cut to one column less than the terminal width, so it never wraps onto a
// second row that kClearLine could not erase; an 80-column terminal gives 79 characters.
void TerminalProgress::Draw() const {
    constexpr int kBarWidth = 20;
    std::string line = title_ + " ";
    if (showBar_) {
        int filled = percent_ * kBarWidth / 100;
        line += "[" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " + std::to_string(percent_) + "% ";
    }
    line += status_;
    if (!detail_.empty()) line += "  " + detail_;
    line += cancel_.load() ? "  (cancelling)" : "  (Esc: Cancel)";
    size_t width = static_cast<size_t>(TerminalWidth(ui_.Output()) - 1);
    if (line.size() > width) line.resize(width);
    platform::WriteAll(ui_.Output(), kClearLine + line);
}

// Every new text clears the whole screen and is drawn again below its title.
void TerminalStatusWindow::SetText(const std::string& text) {
    std::lock_guard lock(ui_.Mutex());
    platform::WriteAll(ui_.Output(), std::string(kClearScreen) + "== " + title_ + " ==\r\n\r\n" + Crlf(text));
}

// Replaces the template and draws the new one at once.
void TerminalForm::Show(const DialogTemplate& form) {
    std::lock_guard lock(ui_.Mutex());
    form_ = form;
    Draw();
}

// The caller must already hold the ui's mutex.
void TerminalForm::Draw() const {
    platform::WriteAll(ui_.Output(), std::string(kClearScreen) + DrawDialog(form_, 0));
}

void TerminalForm::Redraw() const {
    std::lock_guard lock(ui_.Mutex());
    Draw();
}

// Closing through the end of the input or Ctrl-C works even while the form is disabled; every
// other key is ignored while disabled.
std::optional<uint32_t> TerminalForm::CommandForKey(int key) const {
    if (key == kKeyEnd || key == kKeyInterrupt) return form_.cancelId;
    if (!enabled_) return std::nullopt;
    return ButtonForKey(form_, key);
}

}  // namespace

// Creates the terminal back-end on the given input and output descriptors.
std::unique_ptr<Ui> CreateTerminalUi(int input, int output) {
    return std::make_unique<TerminalUi>(input, output);
}

}  // namespace ui::detail
