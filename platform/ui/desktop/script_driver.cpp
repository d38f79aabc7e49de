// Answers a script by pressing the desktop windows' own widgets, and writes what they show
// and how the event loop kept up to the transcript.
#include "script_driver.hpp"

#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <map>

#include "dialog_script.hpp"
#include "dialog_widgets.hpp"
#include "platform/io.hpp"
#include "ui_text.hpp"

namespace ui::detail {
namespace {

// How often the watch looks at the loop: often enough to see a gap of a few tens of ms.
constexpr int kHeartbeatMs = 10;

std::string Std(const QString& text) {
    return text.toStdString();
}

// Qt's icons mapped to the template's icon names. Information, Warning, Critical and Question have
// their own names; NoIcon and anything else map to None.
Icon IconOf(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Information:
            return Icon::Information;
        case QMessageBox::Warning:
            return Icon::Exclamation;
        case QMessageBox::Critical:
            return Icon::Stop;
        case QMessageBox::Question:
            return Icon::Question;
        default:
            return Icon::None;
    }
}

// Only the first word counts, and only an exact lowercase match of "ok", "cancel", "yes" or "no".
// An empty or unknown answer gives nullopt, which callers report as an error.
std::optional<Answer> ParseAnswer(const ScriptAnswer& scripted) {
    static const std::map<std::string, Answer> names{
        {"ok", Answer::Ok}, {"cancel", Answer::Cancel}, {"yes", Answer::Yes}, {"no", Answer::No}};
    if (scripted.words.empty()) return std::nullopt;
    auto found = names.find(scripted.words[0]);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

// A missing key and a value IsNumber rejects are both treated as not given.
std::optional<int> Number(const ScriptAnswer& scripted, const std::string& key) {
    auto found = scripted.options.find(key);
    if (found == scripted.options.end() || !IsNumber(found->second)) return std::nullopt;
    return std::stoi(found->second);
}

// The text a control's widget shows now.
std::string WidgetText(const QWidget* widget) {
    // Checked in this order; QAbstractButton covers check boxes as well as push buttons. Combo
    // boxes, lists and progress bars give an empty string.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return Std(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return Std(button->text());
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return Std(edit->toPlainText());
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return Std(group->title());
    return {};
}

// Every visible control's text as its widget shows it, by control name.
std::string WidgetTexts(const QWidget& window, const DialogTemplate& dialog) {
    // Each entry starts with a space so it can be appended straight after a line's prefix. Widgets
    // are found by object name rather than by id, so controls without an id are included too.
    std::string texts;
    for (size_t row = 0; row < dialog.controls.size(); ++row) {
        const DialogControl& control = dialog.controls[row];
        const auto* widget = window.findChild<QWidget*>(desktop::ObjectName(control, row));
        // Hidden controls, kinds ShowsText excludes, controls without a widget and empty texts are
        // all left out.
        if (widget != nullptr && control.visible && ShowsText(control.kind) && !WidgetText(widget).empty())
            texts += " " + ui::ControlName(control, row) + "=" + Quote(WidgetText(widget));
    }
    return texts;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Progress dialog

ProgressWatch::ProgressWatch(const Transcript& transcript, QWidget& dialog, QWidget* form, QAbstractButton* cancel,
                             std::optional<ScriptAnswer> answer)
    : transcript_(transcript), form_(form), cancel_(cancel), lastRound_(Clock::now()) {
    if (answer) {
        // An answer with neither "at" nor "after" cancels as soon as possible. The timer presses
        // Cancel once the loop runs, and the after-count of 0 also presses it on the first Pumped
        // call if that comes first. PressCancel keeps only one press.
        if (!answer->options.count("at") && !answer->options.count("after")) {
            cancelAfterPumps_ = 0;
            QTimer::singleShot(0, this, [this] { PressCancel(); });
        } else {
            // Either trigger, or both, may be given. A value that is not a number leaves that
            // trigger unset.
            cancelAtPercent_ = Number(*answer, "at");
            cancelAfterPumps_ = Number(*answer, "after");
        }
    }
    // The filter only counts the dialog's paint events and passes them on.
    dialog.installEventFilter(this);
    // A precise timer keeps the 10 ms heartbeat close enough for gaps of a few tens of ms to show.
    heartbeat_.setTimerType(Qt::PreciseTimer);
    heartbeat_.setInterval(kHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, [this] { Tick(true); });
    heartbeat_.start();
    // The form is looked at once right away. ticks_ is then zeroed, so the count holds only
    // heartbeat rounds and the final one.
    Tick(true);
    ticks_ = 0;
}

// The owner enables its form again just before the dialog goes: the last look leaves it out.
ProgressWatch::~ProgressWatch() {
    // Records the gap up to the close into longestGap_.
    Tick(false);
    std::string line = "progress-close ticks=" + std::to_string(ticks_) +
                       " longest-gap-ms=" + std::to_string(Ms(longestGap_)) + " paints=" + std::to_string(paints_) +
                       " form-enabled-seen=" + (formEnabledSeen_ ? "yes" : "no");
    // Cancel timings appear only once a press was recorded, and cancel-seen only if Seen came
    // after it. For example, a press at t, Seen at t+30 ms and the close at t+120 ms give
    // cancel-seen-ms=30 and cancel-to-close-ms=120.
    if (cancelPressed_) {
        if (cancelSeen_) line += " cancel-seen-ms=" + std::to_string(Ms(*cancelSeen_ - *cancelPressed_));
        line += " cancel-to-close-ms=" + std::to_string(Ms(Clock::now() - *cancelPressed_));
    }
    transcript_.Write(line);
}

// duration_cast truncates, so 9.9 ms is reported as 9.
long ProgressWatch::Ms(Clock::duration span) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

// One round of the event loop: the gap since the last one, and the form's state.
void ProgressWatch::Tick(bool lookAtForm) {
    const Clock::time_point now = Clock::now();
    // With a heartbeat every 10 ms, a gap well above that means the event loop was held up in
    // between.
    longestGap_ = std::max(longestGap_, now - lastRound_);
    lastRound_ = now;
    ++ticks_;
    if (!lookAtForm || form_ == nullptr) return;
    // Only direct, non-window children that are visible within the form are checked. One enabled
    // child is enough, and the flag never goes back to false.
    for (QWidget* child : form_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisibleTo(form_) && child->isEnabled()) formEnabledSeen_ = true;
}

bool ProgressWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) ++paints_;
    return QObject::eventFilter(watched, event);
}

void ProgressWatch::Status(const std::string& text) const {
    transcript_.Write("progress-status text=" + Quote(text));
}

void ProgressWatch::Detail(const std::string& text) const {
    transcript_.Write("progress-detail text=" + Quote(text));
}

void ProgressWatch::Front() const {
    transcript_.Write("progress-front");
}

void ProgressWatch::Percent(int percent) {
    transcript_.Write("progress-percent value=" + std::to_string(percent));
    // The threshold fires only once, at the first report at or above it. For example, with at=50
    // the reports 30, 55 and 70 schedule a press only on 55.
    if (cancelAtPercent_ && percent >= *cancelAtPercent_) {
        cancelAtPercent_.reset();
        // Pressed once the loop runs again, as a person's click would be.
        QTimer::singleShot(0, this, [this] { PressCancel(); });
    }
}

void ProgressWatch::Pumped() {
    // pumps_ is compared before it is incremented and counts only while an after-trigger is
    // pending. For example, with after=2 the third call presses Cancel.
    if (cancelAfterPumps_ && pumps_++ >= *cancelAfterPumps_) {
        cancelAfterPumps_.reset();
        PressCancel();
    }
}

void ProgressWatch::PressCancel() {
    // Clears the pump trigger so the at-trigger and the pump trigger cannot both press.
    cancelAfterPumps_.reset();
    if (cancel_ == nullptr || cancelPressed_) return;
    // The time is taken before the click, so it covers the click's own handling.
    cancelPressed_ = Clock::now();
    cancel_->click();
}

void ProgressWatch::Pressed() {
    // A press that did not come through PressCancel gets its time here. The progress-cancel line
    // is written once.
    if (!cancelPressed_) cancelPressed_ = Clock::now();
    if (!pressedLogged_) transcript_.Write("progress-cancel");
    pressedLogged_ = true;
}

void ProgressWatch::Seen() {
    // Keeps only the first time seen after a press.
    if (cancelPressed_ && !cancelSeen_) cancelSeen_ = Clock::now();
}

// ---------------------------------------------------------------------------------------------
// The driver

ScriptDriver::ScriptDriver(const std::string& program, const DesktopDrive& drive)
    : scripted_(drive.scripted), transcript_(drive.transcriptPath, program) {
    std::vector<std::string> errors;
    // Parse errors are reported one by one, and whatever did parse is still used.
    script_ = BatchScript::Parse(drive.scriptText, program, &errors);
    for (const std::string& error : errors) ReportScriptError(error);
}

void ScriptDriver::ReportScriptError(const std::string& error) const {
    // Descriptor 2 is standard error, so these reports stay out of the transcript.
    platform::WriteAll(2, "ui script: " + error + "\n");
}

void ScriptDriver::FormShown(const QWidget& window, const DialogTemplate& form) const {
    // Nothing is built when the transcript is not open.
    if (!transcript_.Open()) return;
    std::string shown = "form-show title=" + Quote(Std(window.windowTitle()));
    // The first line lists the named buttons as their widgets label them.
    for (size_t row = 0; row < form.controls.size(); ++row) {
        const DialogControl& control = form.controls[row];
        const auto* widget = window.findChild<QWidget*>(desktop::ObjectName(control, row));
        if (widget != nullptr && IsButton(control.kind) && !control.name.empty())
            shown += " " + control.name + "=" + Quote(WidgetText(widget));
    }
    transcript_.Write(shown);
    transcript_.Write("form-controls" + WidgetTexts(window, form));
    // One form-field line per visible labelled control, with its value as the widget shows it.
    for (size_t row = 0; row < form.controls.size(); ++row) {
        const DialogControl& control = form.controls[row];
        const auto* widget = window.findChild<QWidget*>(desktop::ObjectName(control, row));
        if (widget != nullptr && !control.label.empty() && control.visible)
            transcript_.Write("form-field label=" + Quote(control.label) + " value=" + Quote(WidgetText(widget)));
    }
}

void ScriptDriver::FormCommand(const DialogTemplate& form, uint32_t id) const {
    const DialogControl* pressed = form.Find(id);
    // Falls back to the numeric id when the template has no control with that id or the control
    // has no name.
    transcript_.Write("form-command command=" +
                      (pressed != nullptr && !pressed->name.empty() ? pressed->name : std::to_string(id)));
}

void ScriptDriver::FormEnabled(bool enabled) const {
    transcript_.Write(std::string("form-enabled value=") + (enabled ? "yes" : "no"));
}

void ScriptDriver::NextFormCommand(QWidget& window, const DialogTemplate& form, std::function<bool()> waiting) {
    if (!scripted_) return;
    QAbstractButton* button = nullptr;
    if (std::optional<ScriptAnswer> scripted = script_.Next("form")) {
        // The answer's first word must name a button of the form. Anything else is reported, and
        // no press or close is scheduled.
        const DialogControl* named = scripted->words.empty() ? nullptr : form.FindNamed(scripted->words[0]);
        if (named != nullptr && IsButton(named->kind))
            button = window.findChild<QAbstractButton*>(QStringLiteral("control-%1").arg(named->id));
        if (button == nullptr) {
            ReportScriptError("line " + std::to_string(scripted->line) + ": a form answer names one of its buttons");
            return;
        }
    }
    // Once the loop runs again, as a person's click; the close box when the script is done.
    QPointer<QWidget> target = &window;
    QPointer<QAbstractButton> pressed = button;
    const bool close = button == nullptr;
    // The timer belongs to the window, so it cannot fire after the window is gone. The QPointers
    // cover the button or window being deleted first, and waiting() returning false skips the
    // action.
    QTimer::singleShot(0, &window, [target, pressed, close, waiting = std::move(waiting)] {
        if (!waiting()) return;
        if (close && target != nullptr) target->close();
        if (!close && pressed != nullptr) pressed->click();
    });
}

void ScriptDriver::DriveMessage(QMessageBox& box, const std::vector<std::pair<QPushButton*, Answer>>& buttons,
                                Buttons kind) {
    if (!scripted_) return;
    // An answer that does not fit the box's buttons is reported, and the box's default answer is
    // kept.
    Answer wanted = DefaultAnswer(kind);
    if (std::optional<ScriptAnswer> scripted = script_.Next("message")) {
        std::optional<Answer> answer = ParseAnswer(*scripted);
        if (answer && AnswerFits(*answer, kind))
            wanted = *answer;
        else
            ReportScriptError("line " + std::to_string(scripted->line) + ": the message box has no such button");
    }
    QPushButton* button = nullptr;
    // When several buttons give the same answer, the last one listed is clicked.
    for (const auto& [candidate, answer] : buttons)
        if (answer == wanted) button = candidate;
    // Deferred until the box's own loop runs, so the click lands on a shown box.
    QTimer::singleShot(0, &box, [button] { button->click(); });
}

void ScriptDriver::MessageShown(const QMessageBox& box, Buttons kind, const std::string& owner, Answer answer) const {
    transcript_.Write("message caption=" + Quote(Std(box.windowTitle())) + " text=" + Quote(Std(box.text())) +
                      " icon=" + IconName(IconOf(box.icon())) + " buttons=" + ButtonsName(kind) + " owner=" + owner +
                      " answer=" + AnswerName(answer));
}

void ScriptDriver::DriveDialog(QDialog& window, const DialogTemplate& dialog, const std::string& owner,
                               const std::map<uint32_t, QWidget*>& controls) {
    // These two lines are written even when no script drives the dialog.
    transcript_.Write(DialogOpenLine(dialog, owner));
    transcript_.Write(dialog.name + "-controls" + WidgetTexts(window, dialog));
    if (!scripted_) return;
    // Used when the script has no answer left for this dialog's name.
    DialogResult wanted = DefaultResult(dialog);
    if (std::optional<ScriptAnswer> scripted = script_.Next(dialog.name)) {
        std::vector<std::string> errors;
        wanted = ScriptedResult(dialog, *scripted, errors);
        for (const std::string& error : errors) ReportScriptError(error);
    }
    // The lists picked as a person picks them, then the button, once the dialog runs.
    QTimer::singleShot(0, &window, [&window, wanted, controls] {
        for (uint32_t id : wanted.changedByUser)
            if (auto found = controls.find(id); found != controls.end())
                desktop::Choose(found->second, wanted.Selected(id));
        // A button id that is unknown, or that is not a button, rejects the dialog instead.
        auto found = controls.find(wanted.button);
        auto* button = found != controls.end() ? qobject_cast<QAbstractButton*>(found->second) : nullptr;
        if (button != nullptr)
            button->click();
        else
            window.reject();
    });
}

void ScriptDriver::DialogAnswered(const DialogTemplate& dialog, const DialogResult& result) const {
    transcript_.Write(DialogAnswerLine(dialog, result));
}

std::unique_ptr<ProgressWatch> ScriptDriver::WatchProgress(QWidget& dialog, const ProgressRequest& request,
                                                           const std::string& owner, QWidget* form,
                                                           QAbstractButton* cancel) {
    // Callers get nullptr when the driver is not active and must allow for that.
    if (!Active()) return nullptr;
    std::optional<ScriptAnswer> answer;
    if (scripted_) {
        answer = script_.Next("progress");
        // Only "cancel" is accepted. Any other answer is reported and dropped, so the progress
        // runs without being cancelled.
        if (answer && (answer->words.empty() || answer->words[0] != "cancel")) {
            ReportScriptError("line " + std::to_string(answer->line) + ": a progress answer is \"cancel\"");
            answer.reset();
        }
    }
    // Written before the watch exists, so every line the watch writes follows the progress-open
    // line.
    transcript_.Write("progress-open title=" + Quote(request.title) + " bar=" + (request.showBar ? "yes" : "no") +
                      " owner=" + owner);
    return std::make_unique<ProgressWatch>(transcript_, dialog, form, cancel, std::move(answer));
}

}  // namespace ui::detail
