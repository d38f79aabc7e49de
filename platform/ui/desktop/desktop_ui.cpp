// The desktop back-end: Qt 6 widgets. Qt owns the event loop; posted work and timers of the
// shared event loop reach it through a socket notifier on the wake descriptor and a
// single-shot timer set to the next due timer, so the platform clock still drives them.
#include "backends.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "dialog_widgets.hpp"
#include "event_loop.hpp"
#include "interrupt.hpp"
#include "platform/clock.hpp"
#include "script_driver.hpp"

namespace ui::detail {
namespace {

using desktop::BuildControls;
using desktop::DialogCallbacks;

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// QApplication wants its arguments to outlive it.
struct ApplicationArguments {
    // argv[0] points into name's own buffer and argv[1] stays null as the terminator. Copying the
    // struct would leave the copy's argv pointing at the source's name.
    explicit ApplicationArguments(const std::string& program) : name(program) { argv[0] = name.data(); }
    std::string name;
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
};

// The progress dialog's own layout when the caller gives none.
DialogTemplate DefaultProgressLayout() {
    DialogTemplate layout;
    layout.width = 132;
    layout.height = 56;
    auto add = [&](uint32_t id, ControlKind kind, const char* text, int x, int y, int w, int h, const char* name) {
        DialogControl control;
        control.id = id;
        control.kind = kind;
        control.text = text;
        control.x = x;
        control.y = y;
        control.width = w;
        control.height = h;
        control.name = name;
        layout.controls.push_back(control);
    };
    add(1, ControlKind::CentredText, "", 7, 8, 118, 8, "status");
    add(2, ControlKind::ProgressBar, "", 8, 20, 116, 11, "bar");
    // Sits on the bar's rectangle: SetDetail hides the bar when it shows a detail. The status
    // line, at y 8 to 16, does not touch the bar at y 20 to 31, so Shared() is false for this
    // layout.
    add(3, ControlKind::CentredText, "", 7, 20, 118, 8, "detail");
    add(4, ControlKind::Button, "Cancel", 49, 36, 33, 14, "cancel");
    return layout;
}

// The "Now Converting..." window: a frame title and one centred line.
DialogTemplate StatusLayout(const std::string& title, const std::string& text) {
    DialogTemplate layout;
    layout.caption = title;
    layout.width = 140;
    layout.height = 32;
    DialogControl line;
    line.id = 1;
    line.kind = ControlKind::CentredText;
    line.text = text;
    line.x = 6;
    line.y = 12;
    line.width = 128;
    line.height = 8;
    layout.controls.push_back(line);
    return layout;
}

// Returns null when the layout has no control of that name or no widget was built for its id.
// Callers cast with qobject_cast, so a widget of the wrong kind also yields null.
QWidget* Named(const DialogTemplate& layout, const std::map<uint32_t, QWidget*>& byId, const char* name) {
    const DialogControl* control = layout.FindNamed(name);
    if (control == nullptr) return nullptr;
    auto found = byId.find(control->id);
    return found != byId.end() ? found->second : nullptr;
}

class DesktopUi;

// A top-level window whose close box is the caller's business.
class Window : public QDialog {
public:
    explicit Window(QWidget* parent) : QDialog(parent) {}
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps the window open; only onClose decides what a close means.
        event->ignore();
        if (onClose) onClose();
    }
    // Replaces QDialog::reject, which would hide the dialog on Escape, so Escape goes through
    // onClose like the close box.
    void reject() override {
        if (onClose) onClose();
    }
};

class DesktopProgress final : public ProgressView {
public:
    DesktopProgress(DesktopUi& ui, const ProgressRequest& request, QWidget* owner);
    ~DesktopProgress() override;
    void SetStatus(const std::string& text) override;
    void SetPercent(int percent) override;
    void SetDetail(const std::string& text) override;
    bool CancelPressed() const override;
    // Clears only the stored flag. An interrupt still pending is taken up again by the next
    // CancelPressed.
    void ClearCancel() override { cancel_.store(false); }
    // The object's address serves as its key in the UI's windows_ and names_ maps.
    WindowId Id() const override { return this; }
    void BringToFront() override;
    QWidget* Widget() const { return window_.get(); }
    // A pump of the loop by a wait (for a scripted Cancel after some pumps).
    void Pumped() {
        if (watch_) watch_->Pumped();
    }

private:
    void Press();
    bool Shared() const;

    DesktopUi& ui_;
    InterruptGuard interruptGuard_;
    std::unique_ptr<Window> window_;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* detail_ = nullptr;
    bool showBar_ = true;
    // Mutable and atomic, because the const CancelPressed records a taken interrupt in it.
    mutable std::atomic<bool> cancel_{false};
    // Declared last: it reports when the dialog goes, with the window still there.
    std::unique_ptr<ProgressWatch> watch_;
};

class DesktopStatusWindow final : public StatusWindow {
public:
    DesktopStatusWindow(DesktopUi& ui, const std::string& title, const std::string& text);
    ~DesktopStatusWindow() override;
    void SetText(const std::string& text) override { line_->setText(Text(text)); }
    WindowId Id() const override { return this; }

private:
    DesktopUi& ui_;
    std::unique_ptr<Window> window_;
    QLabel* line_ = nullptr;
};

class DesktopForm final : public MainForm {
public:
    DesktopForm(DesktopUi& ui, const DialogTemplate& form);
    ~DesktopForm() override;
    void Show(const DialogTemplate& form) override;
    void SetEnabled(bool enabled) override;
    WindowId Id() const override { return this; }
    QWidget* Widget() const { return window_.get(); }
    const DialogTemplate& Template() const { return form_; }

private:
    DesktopUi& ui_;
    std::unique_ptr<Window> window_;
    DialogTemplate form_;
    bool enabled_ = true;
};

class DesktopUi final : public Ui {
public:
    // A QApplication is made only when none exists yet. arguments_ is declared first, so its argv
    // outlives the application. loop_ precedes wakeNotifier_, so the wake descriptor exists when
    // the notifier is built.
    DesktopUi(const std::string& program, const DesktopDrive& drive)
        : arguments_(program),
          application_(QApplication::instance() != nullptr
                           ? nullptr
                           : std::make_unique<QApplication>(arguments_.argc, arguments_.argv)),
          wakeNotifier_(loop_.WakeFd(), QSocketNotifier::Read),
          driver_(program, drive) {
        // Any write to the loop's wake descriptor makes Qt call Drain, so posted work runs inside
        // Qt's event loop.
        QObject::connect(&wakeNotifier_, &QSocketNotifier::activated, [this] { Drain(); });
        timerWake_.setSingleShot(true);
        QObject::connect(&timerWake_, &QTimer::timeout, [this] { Drain(); });
    }

    void Post(std::function<void()> work) override { loop_.Post(std::move(work)); }

    // Rescheduling after the timer is added lets a timer that is due sooner than the current
    // wake-up restart the single-shot timer.
    std::unique_ptr<Timer> StartTimer(uint32_t intervalMs, std::function<void()> tick) override {
        std::unique_ptr<Timer> timer = loop_.StartTimer(intervalMs, std::move(tick));
        Schedule();
        return timer;
    }

    void RunUntil(const std::function<bool()>& done) override { Run(done); }

    void RunForm(MainForm& form, const std::function<void(uint32_t)>& onCommand,
                 const std::function<bool()>& closeRequested) override {
        // Assumes the form came from OpenMainForm, the only place here that makes a DesktopForm.
        auto& shown = static_cast<DesktopForm&>(form);
        shown.Widget()->show();
        // The handler is saved and restored, so a RunForm nested in a command hands the outer form
        // its own handler back when it ends.
        std::function<void(uint32_t)> saved = formCommand_;
        formCommand_ = onCommand;
        driver_.NextFormCommand(*shown.Widget(), shown.Template(), FormWaiting());
        Run(closeRequested);
        formCommand_ = saved;
    }

    Answer ShowMessage(const MessageBoxRequest& request) override {
        QMessageBox box(WidgetOf(request.owner));
        box.setWindowTitle(Text(request.caption));
        box.setText(Text(request.text));
        box.setTextFormat(Qt::PlainText);
        switch (request.icon) {
            case Icon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case Icon::Exclamation:
                box.setIcon(QMessageBox::Warning);
                break;
            case Icon::Stop:
                box.setIcon(QMessageBox::Critical);
                break;
            case Icon::Question:
                box.setIcon(QMessageBox::Question);
                break;
            case Icon::None:
                break;
        }
        std::vector<std::pair<QPushButton*, Answer>> buttons;
        auto add = [&](QMessageBox::StandardButton button, Answer answer) {
            buttons.emplace_back(box.addButton(button), answer);
        };
        switch (request.buttons) {
            case Buttons::Ok:
                add(QMessageBox::Ok, Answer::Ok);
                break;
            case Buttons::OkCancel:
                add(QMessageBox::Ok, Answer::Ok);
                add(QMessageBox::Cancel, Answer::Cancel);
                break;
            case Buttons::YesNo:
                add(QMessageBox::Yes, Answer::Yes);
                add(QMessageBox::No, Answer::No);
                break;
            case Buttons::YesNoCancel:
                add(QMessageBox::Yes, Answer::Yes);
                add(QMessageBox::No, Answer::No);
                add(QMessageBox::Cancel, Answer::Cancel);
                break;
        }
        // The first button added becomes the default: OK or Yes, depending on the set.
        box.setDefaultButton(buttons.front().first);
        // Escape answers the way out the box offers: Cancel, else No, else OK.
        for (Answer way : {Answer::Cancel, Answer::No, Answer::Ok}) {
            auto found = std::find_if(buttons.begin(), buttons.end(), [&](const auto& b) { return b.second == way; });
            if (found != buttons.end()) {
                box.setEscapeButton(found->first);
                break;
            }
        }
        box.setObjectName("message");
        driver_.DriveMessage(box, buttons, request.buttons);
        box.exec();
        // Falls back to the first button's answer when the clicked button matches none of the
        // added ones.
        Answer answer = buttons.front().second;
        for (const auto& [button, given] : buttons)
            if (box.clickedButton() == button) answer = given;
        driver_.MessageShown(box, request.buttons, OwnerName(request.owner), answer);
        return answer;
    }

    // Each progress dialog hears of the pump first, so a scripted Cancel counted in pumps can
    // fire. Drain then runs any loop work that processEvents left behind.
    void PumpMessages() override {
        for (DesktopProgress* progress : progress_) progress->Pumped();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Drain();
    }

    std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) override {
        auto progress = std::make_unique<DesktopProgress>(*this, request, WidgetOf(request.owner));
        Remember(progress.get(), progress->Widget(), "progress");
        progress_.push_back(progress.get());
        return progress;
    }

    std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle, const std::string& text) override {
        return std::make_unique<DesktopStatusWindow>(*this, frameTitle, text);
    }

    DialogResult RunDialog(const DialogTemplate& dialog) override {
        QDialog window(WidgetOf(dialog.owner));
        window.setObjectName(Text(dialog.name));
        window.setWindowTitle(Text(dialog.caption));
        DialogResult result = DefaultResult(dialog);
        // Starts as the cancel id, so ending the dialog by done(0) from the close box or Escape
        // reports Cancel. Only a button press overwrites it.
        result.button = dialog.cancelId;  // the close box and Escape
        DialogCallbacks callbacks;
        callbacks.buttonPressed = [&](uint32_t id) {
            result.button = id;
            // Ends exec() with the pressed id already recorded in result.
            window.done(1);
        };
        callbacks.listChosen = [&](uint32_t id) { result.changedByUser.insert(id); };
        std::map<uint32_t, QWidget*> controls = BuildControls(window, dialog, callbacks);
        driver_.DriveDialog(window, dialog, OwnerName(dialog.owner), controls);
        window.exec();
        // A cancelled dialog keeps DefaultResult's selections; otherwise every choice-holding
        // control's current value is read back by id.
        if (!result.Cancelled(dialog))
            for (const auto& [id, widget] : controls)
                if (const DialogControl* control = dialog.Find(id); control != nullptr && HoldsChoice(control->kind))
                    result.selected[id] = desktop::ChoiceOf(widget);
        driver_.DialogAnswered(dialog, result);
        return result;
    }

    std::unique_ptr<MainForm> OpenMainForm(const DialogTemplate& form) override {
        auto shown = std::make_unique<DesktopForm>(*this, form);
        Remember(shown.get(), shown->Widget(), "main");
        return shown;
    }

    // For the windows.
    void Forget(WindowId window) {
        windows_.erase(window);
        names_.erase(window);
        std::erase(progress_, window);
    }
    void Remember(WindowId window, QWidget* widget, const char* name) {
        windows_[window] = widget;
        names_[window] = name;
    }
    // Ignored unless a RunForm has installed a handler. After the command, CheckWaits lets a
    // command that closed the form end the nested loop. Alive is checked because the command may
    // have destroyed the form.
    void FormCommand(DesktopForm& form, uint32_t id) {
        if (!formCommand_) return;  // no RunForm waits for it
        driver_.FormCommand(form.Template(), id);
        formCommand_(id);
        CheckWaits();
        // The next scripted command once this one is done, while the form's loop runs.
        if (Alive(&form)) driver_.NextFormCommand(*form.Widget(), form.Template(), FormWaiting());
    }
    ScriptDriver& Driver() { return driver_; }
    // How the transcript names a window: the form is "main".
    std::string OwnerName(WindowId owner) const {
        // Gives "none" for no owner and "window" for an owner that was never registered with
        // Remember.
        if (owner == nullptr) return "none";
        auto found = names_.find(owner);
        return found != names_.end() ? found->second : "window";
    }
    // The form's window when the owner is the form.
    QWidget* FormOf(WindowId owner) const { return OwnerName(owner) == "main" ? WidgetOf(owner) : nullptr; }
    QWidget* WidgetOf(WindowId owner) const {
        auto found = windows_.find(owner);
        return found != windows_.end() ? found->second : nullptr;
    }
    // A user action may end a wait (Cancel watched by RunUntil, a command closing the form).
    void CheckWaits() {
        // Quits every nested loop whose condition now holds. Each loop's Run returns once control
        // unwinds back to it.
        for (const WaitEntry& wait : waits_)
            if ((*wait.done)()) wait.loop->quit();
    }

private:
    struct WaitEntry {
        const std::function<bool()>* done;
        QEventLoop* loop;
    };

    bool Alive(WindowId window) const { return windows_.count(window) != 0; }
    // Whether a RunForm still waits for commands (its loop has not ended).
    std::function<bool()> FormWaiting() {
        // True while a command handler is set and at least one registered wait's condition is
        // still false.
        return [this] {
            return formCommand_ &&
                   std::any_of(waits_.begin(), waits_.end(), [](const WaitEntry& wait) { return !(*wait.done)(); });
        };
    }

    // Runs the posted work and due timers, then sets the wake-up for the next timer.
    void Drain() {
        loop_.RunPending();
        Schedule();
        CheckWaits();
    }

    void Schedule() {
        // A negative value means no timer is pending, so the wake-up is stopped instead of set.
        const int next = loop_.NextTimerMs();
        if (next < 0)
            timerWake_.stop();
        else
            timerWake_.start(platform::CurrentClock().RealMs(next));  // Qt's timers run on real time
    }

    void Run(const std::function<bool()>& done) {
        // Draining first lets work that is already due satisfy done without entering a nested loop
        // at all.
        Drain();
        if (done()) return;
        QEventLoop nested;
        // The entry holds a pointer to done, which stays valid because done lives for the whole
        // call. It is removed by its loop's address, so nested Runs each remove only their own
        // entry.
        waits_.push_back({&done, &nested});
        nested.exec();
        std::erase_if(waits_, [&](const WaitEntry& wait) { return wait.loop == &nested; });
    }

    ApplicationArguments arguments_;
    std::unique_ptr<QApplication> application_;
    EventLoop loop_;
    QSocketNotifier wakeNotifier_;
    QTimer timerWake_;
    // One entry per active Run, the innermost last. CheckWaits and FormWaiting read it.
    std::vector<WaitEntry> waits_;
    std::map<WindowId, QWidget*> windows_;
    std::map<WindowId, std::string> names_;
    // Holds non-owning pointers. Each DesktopProgress removes itself through Forget in its
    // destructor.
    std::vector<DesktopProgress*> progress_;
    std::function<void(uint32_t)> formCommand_;
    ScriptDriver driver_;
};

DesktopProgress::DesktopProgress(DesktopUi& ui, const ProgressRequest& request, QWidget* owner)
    : ui_(ui), window_(std::make_unique<Window>(owner)) {
    // A request whose layout has no controls gets the built-in four-control layout.
    DialogTemplate layout = request.layout.controls.empty() ? DefaultProgressLayout() : request.layout;
    window_->setObjectName("progress");
    window_->setWindowTitle(Text(request.title));
    DialogCallbacks callbacks;
    callbacks.buttonPressed = [this](uint32_t) { Press(); };
    std::map<uint32_t, QWidget*> controls = BuildControls(*window_, layout, callbacks);
    status_ = qobject_cast<QLabel*>(Named(layout, controls, "status"));
    bar_ = qobject_cast<QProgressBar*>(Named(layout, controls, "bar"));
    detail_ = qobject_cast<QLabel*>(Named(layout, controls, "detail"));
    showBar_ = request.showBar;
    // The bar starts hidden when the request turns it off or when it shares its place with the
    // status line.
    if (bar_ != nullptr) bar_->setVisible(showBar_ && !Shared());
    // The detail stays hidden until SetDetail is given non-empty text.
    if (detail_ != nullptr) detail_->setVisible(false);
    // The close box and Escape are Cancel too; the dialog stays until its owner closes it.
    window_->onClose = [this] { Press(); };
    window_->show();
    // Built last, after show(), so the watch sees a visible window. The cancel button may be null
    // when the layout has no control named "cancel".
    watch_ = ui_.Driver().WatchProgress(*window_, request, ui_.OwnerName(request.owner), ui_.FormOf(request.owner),
                                        qobject_cast<QAbstractButton*>(Named(layout, controls, "cancel")));
}

DesktopProgress::~DesktopProgress() {
    ui_.Forget(this);
}

// A layout may put the status line and the bar in one place (the bar replaces the text in bar
// mode): then the one set last is shown.
bool DesktopProgress::Shared() const {
    // Compares the widgets' rectangles. Overlapping ones mean only the one set last may be
    // visible.
    return status_ != nullptr && bar_ != nullptr && status_->geometry().intersects(bar_->geometry());
}

void DesktopProgress::SetStatus(const std::string& text) {
    if (status_ == nullptr) return;
    status_->setText(Text(text));
    status_->setVisible(true);
    if (Shared()) bar_->setVisible(false);
    if (watch_) watch_->Status(text);
}

void DesktopProgress::SetPercent(int percent) {
    if (bar_ == nullptr || !showBar_) return;
    // Clamped before display, for example 130 becomes 100 and -5 becomes 0; the watch reports the
    // clamped value the bar holds.
    bar_->setValue(std::clamp(percent, 0, 100));
    bar_->setVisible(true);
    if (Shared()) status_->setVisible(false);
    if (watch_) watch_->Percent(bar_->value());
}

// The detail (a byte count) takes the bar's place; without a detail control of its own it
// shows on the status line.
void DesktopProgress::SetDetail(const std::string& text) {
    if (detail_ == nullptr) {
        if (!text.empty()) SetStatus(text);
        return;
    }
    detail_->setText(Text(text));
    detail_->setVisible(!text.empty());
    if (watch_) watch_->Detail(text);
    if (bar_ != nullptr && !text.empty()) bar_->setVisible(false);
}

bool DesktopProgress::CancelPressed() const {
    // A taken interrupt turns into a lasting cancel, and it stays set until ClearCancel.
    if (TakeInterrupt()) cancel_.store(true);
    const bool pressed = cancel_.load();
    if (pressed && watch_) watch_->Seen();
    return pressed;
}

void DesktopProgress::BringToFront() {
    window_->raise();
    window_->activateWindow();
    if (watch_) watch_->Front();
}

void DesktopProgress::Press() {
    cancel_.store(true);
    if (watch_) watch_->Pressed();
    // Lets a RunUntil that watches CancelPressed return at once, without waiting for another
    // event.
    ui_.CheckWaits();
}

DesktopStatusWindow::DesktopStatusWindow(DesktopUi& ui, const std::string& title, const std::string& text)
    : ui_(ui), window_(std::make_unique<Window>(nullptr)) {
    DialogTemplate layout = StatusLayout(title, text);
    window_->setObjectName("status");
    window_->setWindowTitle(Text(title));
    std::map<uint32_t, QWidget*> controls = BuildControls(*window_, layout, {});
    // StatusLayout always makes control 1 a centred line, so at() finds it.
    line_ = qobject_cast<QLabel*>(controls.at(1));
    // The converter ends on its own; closing its window is not offered.
    window_->onClose = [] {};
    // Registered under "status" but not added to progress_, so pumps do not reach it.
    ui_.Remember(this, window_.get(), "status");
    window_->show();
}

DesktopStatusWindow::~DesktopStatusWindow() {
    ui_.Forget(this);
}

DesktopForm::DesktopForm(DesktopUi& ui, const DialogTemplate& form)
    : ui_(ui), window_(std::make_unique<Window>(nullptr)) {
    window_->setObjectName(Text(form.name));
    // A disabled form takes no commands, its close box neither.
    window_->onClose = [this] {
        // Closing an enabled form sends the form's cancel id as a command.
        if (enabled_) ui_.FormCommand(*this, form_.cancelId);
    };
    Show(form);
    window_->show();
}

DesktopForm::~DesktopForm() {
    ui_.Forget(this);
}

// Only the form's own controls: the windows it owns (the progress dialog with its Cancel, a
// message box) stay usable.
void DesktopForm::SetEnabled(bool enabled) {
    // Only direct children that are not windows are changed, so owned dialogs such as a progress
    // dialog with its Cancel stay usable.
    for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) child->setEnabled(enabled);
    // The driver is told only when the state actually changes.
    if (enabled != enabled_) ui_.Driver().FormEnabled(enabled);
    enabled_ = enabled;
}

void DesktopForm::Show(const DialogTemplate& form) {
    form_ = form;
    window_->setWindowTitle(Text(form.caption));
    // Shown again from a button's own click: the old controls go once the click is over.
    for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) continue;
        child->hide();
        child->setObjectName(QString());
        // deleteLater rather than delete, because Show can run inside a child button's own click
        // handler. Clearing the object name keeps script lookups by name from finding the old
        // widgets before they go.
        child->deleteLater();
    }
    DialogCallbacks callbacks;
    callbacks.buttonPressed = [this](uint32_t id) { ui_.FormCommand(*this, id); };
    BuildControls(*window_, form, callbacks);
    // Controls built anew start enabled, so a disabled form disables them again.
    if (!enabled_) SetEnabled(false);
    ui_.Driver().FormShown(*window_, form);
}

}  // namespace

std::unique_ptr<Ui> CreateDesktopUi(const std::string& program, const DesktopDrive& drive) {
    return std::make_unique<DesktopUi>(program, drive);
}

}  // namespace ui::detail
