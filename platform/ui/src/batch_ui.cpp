// The batch back-end: dialogs answered without a person, their output printed.
#include "backends.hpp"

#include "batch_script.hpp"
#include "dialog_script.hpp"
#include "event_loop.hpp"
#include "platform/io.hpp"
#include "interrupt.hpp"
#include "transcript.hpp"
#include "ui_text.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace ui::detail {
namespace {

class BatchUi;

// A progress dialog written as transcript lines; Cancel comes from a scripted count of pumps, a
// scripted percent, or an interrupt taken by TakeInterrupt.
class BatchProgress final : public ProgressView {
public:
    BatchProgress(BatchUi& ui, std::optional<int> cancelAfterPumps, std::optional<int> cancelAtPercent)
        : ui_(ui), cancelAfterPumps_(cancelAfterPumps), cancelAtPercent_(cancelAtPercent) {}
    ~BatchProgress() override;

    void SetStatus(const std::string& text) override;
    void SetPercent(int percent) override;
    void SetDetail(const std::string& text) override;
    bool CancelPressed() const override;
    void ClearCancel() override;
    WindowId Id() const override { return this; }
    void BringToFront() override;

    // Called by the pump: counts down a scripted Cancel.
    void Pumped();
    void Press() const;

private:
    BatchUi& ui_;
    InterruptGuard interruptGuard_;
    std::optional<int> cancelAfterPumps_;
    std::optional<int> cancelAtPercent_;
    int pumps_ = 0;
    // Mutable and atomic so the const CancelPressed can set it through Press.
    mutable std::atomic<bool> cancel_{false};
};

class BatchStatusWindow final : public StatusWindow {
public:
    explicit BatchStatusWindow(BatchUi& ui) : ui_(ui) {}
    ~BatchStatusWindow() override;
    void SetText(const std::string& text) override;
    WindowId Id() const override { return this; }

private:
    BatchUi& ui_;
};

// Keeps a copy of the last shown template so NextCommand can turn button names into ids.
class BatchForm final : public MainForm {
public:
    explicit BatchForm(BatchUi& ui) : ui_(ui) {}
    ~BatchForm() override;
    void Show(const DialogTemplate& form) override;
    // The control id of the script's next command; the form's cancelId once it has none.
    uint32_t NextCommand();
    void SetEnabled(bool enabled) override;
    WindowId Id() const override { return this; }

private:
    BatchUi& ui_;
    DialogTemplate form_;
};

// One mutex guards the script queues, transcript writes from the Ui's own members and the
// registries of open windows; the views take the same mutex in their destructors and in the form's
// methods.
class BatchUi final : public Ui {
public:
    // Script errors are reported once, at construction; a transcript is opened only when a path is
    // given.
    explicit BatchUi(const BatchSettings& settings)
        : settings_(settings), transcript_(settings.transcriptPath, settings.program) {
        std::vector<std::string> errors;
        script_ = BatchScript::Parse(settings.scriptText, settings.program, &errors);
        for (const std::string& error : errors) ReportScriptError(error);
        if (!settings.transcriptPath.empty() && !transcript_.Open())
            ReportScriptError("cannot write the transcript " + settings.transcriptPath);
    }

    Answer ShowMessage(const MessageBoxRequest& request) override {
        std::lock_guard lock(mutex_);
        // The one line a person or a script reads: "caption: text".
        platform::WriteAll(settings_.errors, request.caption + ": " + OneLine(request.text) + "\n");
        // The default stands when no "message" answer is queued, or when the answer names a button
        // this box lacks, which is also reported.
        Answer answer = DefaultAnswer(request.buttons);
        if (std::optional<ScriptAnswer> scripted = script_.Next("message")) {
            std::optional<Answer> wanted = ParseAnswer(scripted->words);
            if (wanted && AnswerFits(*wanted, request.buttons))
                answer = *wanted;
            else
                ReportScriptError(LineText(*scripted) + "the message box has no such button");
        }
        // Records the answer actually returned, not the scripted one.
        transcript_.Write("message caption=" + Quote(request.caption) + " text=" + Quote(request.text) +
                          " icon=" + IconName(request.icon) + " buttons=" + ButtonsName(request.buttons) +
                          " owner=" + OwnerName(request.owner) + " answer=" + AnswerName(answer));
        return answer;
    }

    // Counts a pump on each open progress dialog under the lock, then runs posted work outside it:
    // that work may call members that lock the same non-recursive mutex.
    void PumpMessages() override {
        {
            std::lock_guard lock(mutex_);
            for (BatchProgress* progress : progress_) progress->Pumped();
        }
        loop_.RunPending();
    }

    void Post(std::function<void()> work) override { loop_.Post(std::move(work)); }

    std::unique_ptr<Timer> StartTimer(uint32_t intervalMs, std::function<void()> tick) override {
        return loop_.StartTimer(intervalMs, std::move(tick));
    }

    // Nothing to read: a scripted Cancel arrives through the pumps and SIGINT through the
    // flag that the progress dialogs read, both seen by whoever watches with a timer.
    void RunUntil(const std::function<bool()>& done) override { RunLoopUntil(loop_, done, nullptr, nullptr); }

    // Assumes the form came from this Ui's OpenMainForm. Once the script has no form answers left,
    // every turn hands over cancelId, so the loop ends only when closeRequested turns true.
    void RunForm(MainForm& form, const std::function<void(uint32_t)>& onCommand,
                 const std::function<bool()>& closeRequested) override {
        auto& batchForm = static_cast<BatchForm&>(form);
        for (;;) {
            loop_.RunPending();
            if (closeRequested()) return;
            onCommand(batchForm.NextCommand());
        }
    }

    // "progress cancel" cancels on the first pump; "cancel after=3" on the fourth; "cancel at=50"
    // on the first SetPercent of 50 or more (at wins over after). Any other answer is reported,
    // and it is used up even then.
    std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) override {
        std::lock_guard lock(mutex_);
        std::optional<int> after;
        std::optional<int> at;
        if (std::optional<ScriptAnswer> scripted = script_.Next("progress")) {
            bool cancel = !scripted->words.empty() && scripted->words[0] == "cancel";
            if (!cancel)
                ReportScriptError(LineText(*scripted) + "a progress answer is \"cancel\"");
            else if (scripted->options.count("at"))
                at = NumberOption(*scripted, "at");
            else
                after = scripted->options.count("after") ? NumberOption(*scripted, "after") : 0;
        }
        transcript_.Write("progress-open title=" + Quote(request.title) + " bar=" + (request.showBar ? "yes" : "no") +
                          " owner=" + OwnerName(request.owner));
        auto progress = std::make_unique<BatchProgress>(*this, after, at);
        // Registered so PumpMessages reaches it and owner names read "progress"; the destructor
        // removes both entries through Forget.
        progress_.push_back(progress.get());
        names_[progress.get()] = "progress";
        return progress;
    }

    std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle, const std::string& text) override {
        std::lock_guard lock(mutex_);
        transcript_.Write("status-open title=" + Quote(frameTitle) + " text=" + Quote(text));
        auto window = std::make_unique<BatchStatusWindow>(*this);
        names_[window.get()] = "status";
        return window;
    }

    // The script kind is the dialog's name, so a dialog whose name is not in kKinds never gets a
    // scripted answer, since Parse drops those lines.
    DialogResult RunDialog(const DialogTemplate& dialog) override {
        std::lock_guard lock(mutex_);
        transcript_.Write(DialogOpenLine(dialog, OwnerName(dialog.owner)));
        transcript_.Write(dialog.name + "-controls" + ControlTexts(dialog));
        DialogResult result = DefaultResult(dialog);
        if (std::optional<ScriptAnswer> scripted = script_.Next(dialog.name)) {
            std::vector<std::string> errors;
            result = ScriptedResult(dialog, *scripted, errors);
            for (const std::string& error : errors) ReportScriptError(error);
        }
        transcript_.Write(DialogAnswerLine(dialog, result));
        return result;
    }

    // The lock is released before Show, which takes the same mutex itself.
    std::unique_ptr<MainForm> OpenMainForm(const DialogTemplate& model) override {
        auto form = std::make_unique<BatchForm>(*this);
        {
            std::lock_guard lock(mutex_);
            names_[form.get()] = "main";
        }
        form->Show(model);
        return form;
    }

    // For the views.
    std::mutex& Mutex() { return mutex_; }
    const Transcript& Log() const { return transcript_; }
    int Output() const { return settings_.output; }
    std::optional<ScriptAnswer> NextAnswer(const std::string& kind) { return script_.Next(kind); }
    // Forms and status windows are never in progress_, so only names_ changes for them.
    void Forget(const void* window) {
        names_.erase(window);
        std::erase(progress_, window);
    }
    // Goes straight to the errors descriptor, not to the transcript.
    void ReportScriptError(const std::string& error) const {
        platform::WriteAll(settings_.errors, "ui script: " + error + "\n");
    }
    static std::string LineText(const ScriptAnswer& answer) { return "line " + std::to_string(answer.line) + ": "; }

private:
    // Any id that is not registered, such as a closed window, is logged as "window".
    std::string OwnerName(WindowId owner) const {
        if (owner == nullptr) return "none";
        auto found = names_.find(owner);
        return found != names_.end() ? found->second : "window";
    }

    // Only the first word counts; any words after it are ignored.
    static std::optional<Answer> ParseAnswer(const std::vector<std::string>& words) {
        if (words.empty()) return std::nullopt;
        static const std::map<std::string, Answer> names{
            {"ok", Answer::Ok}, {"cancel", Answer::Cancel}, {"yes", Answer::Yes}, {"no", Answer::No}};
        auto found = names.find(words[0]);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }

    // The key must be present (callers check its count first). A non-number is reported and read
    // as 0, so "after=x" cancels on the first pump and "at=x" on the first SetPercent.
    int NumberOption(const ScriptAnswer& answer, const std::string& key) const {
        const std::string& text = answer.options.at(key);
        if (IsNumber(text)) return std::stoi(text);
        ReportScriptError(LineText(answer) + key + "= wants a number");
        return 0;
    }

    BatchSettings settings_;
    Transcript transcript_;
    BatchScript script_;
    EventLoop loop_;
    std::mutex mutex_;
    std::vector<BatchProgress*> progress_;
    std::map<const void*, std::string> names_;
};

// Unregisters under the lock, so PumpMessages, which walks progress_ under the same lock, never
// reaches a destroyed dialog.
BatchProgress::~BatchProgress() {
    std::lock_guard lock(ui_.Mutex());
    ui_.Log().Write("progress-close");
    ui_.Forget(this);
}

void BatchProgress::SetStatus(const std::string& text) {
    ui_.Log().Write("progress-status text=" + Quote(text));
}

void BatchProgress::SetPercent(int percent) {
    ui_.Log().Write("progress-percent value=" + std::to_string(percent));
    // A one-shot threshold: it is reset so that later percents do not press Cancel again after
    // ClearCancel.
    if (cancelAtPercent_ && percent >= *cancelAtPercent_) {
        cancelAtPercent_.reset();
        Press();
    }
}

void BatchProgress::SetDetail(const std::string& text) {
    ui_.Log().Write("progress-detail text=" + Quote(text));
}

// An interrupt is noticed here as well as at each pump.
bool BatchProgress::CancelPressed() const {
    if (TakeInterrupt()) Press();
    return cancel_.load();
}

void BatchProgress::ClearCancel() {
    cancel_.store(false);
}

void BatchProgress::BringToFront() {
    ui_.Log().Write("progress-front");
}

void BatchProgress::Pumped() {
    if (TakeInterrupt()) Press();
    // pumps_ is compared before it is incremented: with after=3 the first four pumps see 0, 1, 2,
    // 3, and the fourth presses Cancel.
    if (cancelAfterPumps_ && pumps_++ >= *cancelAfterPumps_) {
        cancelAfterPumps_.reset();
        Press();
    }
}

void BatchProgress::Press() const {
    // Only a press that changes the state from clear to pressed is logged, so repeated presses
    // give one "progress-cancel" until ClearCancel.
    if (!cancel_.exchange(true)) ui_.Log().Write("progress-cancel");
}

BatchStatusWindow::~BatchStatusWindow() {
    std::lock_guard lock(ui_.Mutex());
    ui_.Log().Write("status-close");
    ui_.Forget(this);
}

void BatchStatusWindow::SetText(const std::string& text) {
    ui_.Log().Write("status-text text=" + Quote(text));
}

BatchForm::~BatchForm() {
    std::lock_guard lock(ui_.Mutex());
    ui_.Log().Write("form-close");
    ui_.Forget(this);
}

// Logs the named buttons, the controls and each visible labelled field, then prints every such
// field as "label: value" lines to the output descriptor.
void BatchForm::Show(const DialogTemplate& form) {
    std::lock_guard lock(ui_.Mutex());
    form_ = form;
    std::string shown = "form-show title=" + Quote(form.caption);
    for (const DialogControl& control : form.controls)
        if (IsButton(control.kind) && !control.name.empty()) shown += " " + control.name + "=" + Quote(control.text);
    ui_.Log().Write(shown);
    ui_.Log().Write("form-controls" + ControlTexts(form));
    std::string output;
    for (const DialogControl& control : form.controls) {
        if (control.label.empty() || !control.visible) continue;
        ui_.Log().Write("form-field label=" + Quote(control.label) + " value=" + Quote(control.text));
        output += control.label + ": " + OneLine(control.text) + "\n";
    }
    platform::WriteAll(ui_.Output(), output);
}

// The answer's first word must be the name of a button in the form; otherwise the error is
// reported and cancelId is used. The transcript names the command by its control's name, or by its
// number when there is none.
uint32_t BatchForm::NextCommand() {
    std::lock_guard lock(ui_.Mutex());
    uint32_t command = form_.cancelId;
    if (std::optional<ScriptAnswer> scripted = ui_.NextAnswer("form")) {
        const DialogControl* button = scripted->words.empty() ? nullptr : form_.FindNamed(scripted->words[0]);
        if (button != nullptr && IsButton(button->kind))
            command = button->id;
        else
            ui_.ReportScriptError(BatchUi::LineText(*scripted) + "a form answer names one of its buttons");
    }
    const DialogControl* pressed = form_.Find(command);
    ui_.Log().Write("form-command command=" +
                    (pressed != nullptr && !pressed->name.empty() ? pressed->name : std::to_string(command)));
    return command;
}

// Only logged; the batch form takes no input of its own.
void BatchForm::SetEnabled(bool enabled) {
    std::lock_guard lock(ui_.Mutex());
    ui_.Log().Write(std::string("form-enabled value=") + (enabled ? "yes" : "no"));
}

}  // namespace

std::unique_ptr<Ui> CreateBatchUi(const BatchSettings& settings) {
    return std::make_unique<BatchUi>(settings);
}

}  // namespace ui::detail
