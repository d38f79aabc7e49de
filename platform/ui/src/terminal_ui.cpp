#include "backends.hpp"

#include "platform/io.hpp"

#include "interrupt.hpp"
#include "event_loop.hpp"
#include "terminal_io.hpp"
#include "ui_text.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

namespace ui::detail {
namespace {

constexpr const char* kClearScreen = "\x1b[2J\x1b[H";
constexpr const char* kClearLine = "\r\x1b[K";
constexpr const char* kInverse = "\x1b[7m";
constexpr const char* kNormal = "\x1b[0m";

// Raw mode turns off the terminal's own CR LF translation for input only; output keeps it,
// but text is written with explicit CR LF so that it lines up either way.
std::string Crlf(std::string_view text) {
    std::string result;
    for (const std::string& line : Lines(text)) result += line + "\r\n";
    return result;
}

const char* IconMark(Icon icon) {
    switch (icon) {
        case Icon::Information: return "(i) ";
        case Icon::Exclamation: return "(!) ";
        case Icon::Stop: return "(X) ";
        case Icon::Question: return "(?) ";
        case Icon::None: break;
    }
    return "";
}

bool IsCancelKey(int key) {
    return key == kKeyEscape || key == kKeyInterrupt || key == 'c' || key == 'C';
}

std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

class TerminalUi;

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

    void Press() const;
    void Draw() const;  // under the ui's lock

private:
    TerminalUi& ui_;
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

class TerminalForm final : public MainForm {
public:
    TerminalForm(TerminalUi& ui, MainFormModel model) : ui_(ui), model_(std::move(model)) {}
    void Show(const MainFormModel& model) override;
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    // The command a key gives (the end of input and Ctrl-C give Exit); nothing for other
    // keys and while the form is disabled.
    std::optional<FormCommand> CommandForKey(int key) const;
    // Draws the form again (after a dialog covered it).
    void Redraw() const;
    WindowId Id() const override { return this; }

    void Draw() const;

private:
    TerminalUi& ui_;
    MainFormModel model_;
    bool enabled_ = true;
};

class TerminalUi final : public Ui {
public:
    TerminalUi(int input, int output) : input_(input), output_(output) {}

    Answer ShowMessage(const MessageBoxRequest& request) override {
        std::lock_guard lock(mutex_);
        RawMode raw(input_);
        std::vector<std::string> lines = Lines(request.text);
        std::string mark = IconMark(request.icon);
        std::vector<std::pair<Answer, std::string>> buttons;
        switch (request.buttons) {
            case Buttons::Ok: buttons = {{Answer::Ok, "&OK"}}; break;
            case Buttons::OkCancel: buttons = {{Answer::Ok, "&OK"}, {Answer::Cancel, "&Cancel"}}; break;
            case Buttons::YesNo: buttons = {{Answer::Yes, "&Yes"}, {Answer::No, "&No"}}; break;
            case Buttons::YesNoCancel:
                buttons = {{Answer::Yes, "&Yes"}, {Answer::No, "&No"}, {Answer::Cancel, "&Cancel"}};
                break;
        }
        std::string buttonLine;
        for (const auto& [answer, text] : buttons) buttonLine += "[ " + ParseMnemonic(text).shown + " ]  ";

        size_t width = std::max(request.caption.size(), buttonLine.size());
        for (const std::string& line : lines) width = std::max(width, line.size() + mark.size());
        std::string rule = "+" + std::string(width + 2, '-') + "+";
        std::string box = std::string(progress_.empty() ? "" : "\r\n") + "\r\n" + rule + "\r\n";
        box += "| " + Pad(request.caption, width) + " |\r\n" + rule + "\r\n";
        for (size_t i = 0; i < lines.size(); ++i)
            box += "| " + Pad((i == 0 ? mark : std::string(mark.size(), ' ')) + lines[i], width) + " |\r\n";
        box += "| " + Pad("", width) + " |\r\n| " + Pad(buttonLine, width) + " |\r\n" + rule + "\r\n";
        platform::WriteAll(output_, box);

        Answer result = DefaultAnswer(request.buttons);
        for (;;) {
            int key = ReadKey(input_, -1);
            if (key == kKeyNone) continue;
            if (key == kKeyEnter) break;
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
            auto chosen = std::find_if(buttons.begin(), buttons.end(), [&](const auto& button) {
                return key < 0x100 && ParseMnemonic(button.second).key == std::tolower(key);
            });
            if (chosen != buttons.end()) {
                result = chosen->first;
                break;
            }
        }
        RedrawProgress();
        return result;
    }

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
                return progress_.empty() || inputEnded_ ? -1 : input_;
            },
            [this] { TakeProgressKeys(); });
    }

    void RunForm(MainForm& form, const std::function<void(FormCommand)>& onCommand,
                 const std::function<bool()>& closeRequested) override {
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
                int key = ReadKey(input_, 0);
                if (key == kKeyEnd) {
                    std::lock_guard lock(mutex_);
                    inputEnded_ = true;
                }
                if (std::optional<FormCommand> command = terminalForm.CommandForKey(key)) {
                    onCommand(*command);
                    if (!closeRequested()) terminalForm.Redraw();
                }
            });
    }

    std::unique_ptr<ProgressView> OpenProgress(const ProgressRequest& request) override {
        auto progress = std::make_unique<TerminalProgress>(*this, request);
        std::lock_guard lock(mutex_);
        progress_.push_back(progress.get());
        platform::WriteAll(output_, "\r\n");
        progress->Draw();
        return progress;
    }

    std::unique_ptr<StatusWindow> OpenStatusWindow(const std::string& frameTitle,
                                                   const std::string& text) override {
        auto window = std::make_unique<TerminalStatusWindow>(*this, frameTitle);
        window->SetText(text);
        return window;
    }

    std::optional<OptionsDialogAnswer> ShowOptions(const OptionsDialogRequest& request) override {
        std::lock_guard lock(mutex_);
        RawMode raw(input_);
        // The lists the user can move between, in the dialog's order.
        std::vector<Choice> choices{request.port, request.path, request.tel};
        std::vector<size_t> visible;
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].visible) visible.push_back(i);
        size_t focus = 0;
        bool portChanged = false;
        for (;;) {
            std::string screen = std::string(kClearScreen) + "== " + request.caption + " ==\r\n\r\n";
            screen += request.communicationsGroup + "\r\n";
            for (size_t i = 0; i < choices.size(); ++i) {
                if (i == 2) {
                    for (const std::string& note : request.notes) screen += "  " + note + "\r\n";
                    screen += "\r\n" + request.telGroup + "\r\n";
                }
                if (!choices[i].visible) continue;
                bool focused = visible[focus] == i;
                const Choice& choice = choices[i];
                std::string value = choice.selected >= 0 && choice.selected < static_cast<int>(choice.entries.size())
                                        ? choice.entries[static_cast<size_t>(choice.selected)]
                                        : "";
                screen += std::string(focused ? "> " : "  ") + Pad(choice.label, 12) + " < " +
                          (focused ? kInverse : "") + value + (focused ? kNormal : "") + " >\r\n";
            }
            screen += "\r\nUp/Down: list   Left/Right: choose   Enter: " + OneLine(request.okText) +
                      "   Esc: " + OneLine(request.cancelText) + "\r\n";
            platform::WriteAll(output_, screen);

            int key = ReadKey(input_, -1);
            if (key == kKeyEnter) break;
            if (key == kKeyEnd || key == kKeyEscape || key == kKeyInterrupt) return std::nullopt;
            if (visible.empty()) continue;
            if (key == kKeyUp) focus = (focus + visible.size() - 1) % visible.size();
            if (key == kKeyDown || key == kKeyTab) focus = (focus + 1) % visible.size();
            if (key == kKeyLeft || key == kKeyRight) {
                Choice& choice = choices[visible[focus]];
                int count = static_cast<int>(choice.entries.size());
                if (count == 0) continue;
                int step = key == kKeyRight ? 1 : count - 1;
                choice.selected = choice.selected < 0 ? 0 : (choice.selected + step) % count;
                if (visible[focus] == 0) portChanged = true;
            }
        }
        return OptionsDialogAnswer{choices[0].selected, portChanged, choices[1].selected, choices[2].selected};
    }

    std::optional<int> ChooseCategory(const CategoryChooserRequest& request) override {
        std::lock_guard lock(mutex_);
        RawMode raw(input_);
        int selected = request.categories.selected;
        int count = static_cast<int>(request.categories.entries.size());
        for (;;) {
            std::string screen = std::string(kClearScreen) + "== " + request.caption + " ==\r\n\r\n";
            if (!request.prompts.empty()) screen += request.prompts.front() + "\r\n";
            screen += "  " + Pad(request.destinationLabel, 12) + " " + request.destination + "\r\n";
            screen += "  " + Pad(request.categoryLabel, 12) + " " + request.category + "\r\n\r\n";
            for (size_t i = 1; i < request.prompts.size(); ++i) screen += request.prompts[i] + "\r\n";
            for (int i = 0; i < count; ++i) {
                const std::string& name = request.categories.entries[static_cast<size_t>(i)];
                screen += i == selected ? std::string("> ") + kInverse + name + kNormal : "  " + name;
                screen += "\r\n";
            }
            screen += "\r\nUp/Down: choose   Enter: " + OneLine(request.okText) +
                      "   Esc: " + OneLine(request.cancelText) + "\r\n";
            platform::WriteAll(output_, screen);

            int key = ReadKey(input_, -1);
            if (key == kKeyEnter) return selected;
            if (key == kKeyEnd || key == kKeyEscape || key == kKeyInterrupt) return std::nullopt;
            if (count == 0) continue;
            if (key == kKeyUp) selected = selected <= 0 ? count - 1 : selected - 1;
            if (key == kKeyDown) selected = selected < 0 || selected >= count - 1 ? 0 : selected + 1;
        }
    }

    std::unique_ptr<MainForm> OpenMainForm(const MainFormModel& model) override {
        auto form = std::make_unique<TerminalForm>(*this, model);
        form->Show(model);
        return form;
    }

    // For the views.
    std::mutex& Mutex() { return mutex_; }
    int Input() const { return input_; }
    int Output() const { return output_; }
    void Forget(const TerminalProgress* progress) { std::erase(progress_, progress); }

private:
    // The open progress dialog's keys and Ctrl-C: Cancel.
    void TakeProgressKeys() {
        std::lock_guard lock(mutex_);
        if (progress_.empty()) return;
        if (TakeInterrupt()) progress_.back()->Press();
        for (;;) {
            int key = ReadKey(input_, 0);
            if (key == kKeyEnd) inputEnded_ = true;
            if (key == kKeyNone || key == kKeyEnd) break;
            if (IsCancelKey(key)) progress_.back()->Press();
        }
    }

    void RedrawProgress() {
        if (!progress_.empty()) progress_.back()->Draw();
    }

    int input_;
    int output_;
    bool inputEnded_ = false;
    EventLoop loop_;
    std::mutex mutex_;
    std::vector<TerminalProgress*> progress_;
};

TerminalProgress::TerminalProgress(TerminalUi& ui, const ProgressRequest& request)
    : ui_(ui), rawMode_(ui.Input()), title_(request.title), showBar_(request.showBar) {}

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

bool TerminalProgress::CancelPressed() const {
    if (TakeInterrupt()) Press();
    return cancel_.load();
}

void TerminalProgress::Press() const { cancel_.store(true); }

void TerminalProgress::Draw() const {
    constexpr int kBarWidth = 20;
    std::string line = title_ + " ";
    if (showBar_) {
        int filled = percent_ * kBarWidth / 100;
        line += "[" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                std::to_string(percent_) + "% ";
    }
    line += status_;
    if (!detail_.empty()) line += "  " + detail_;
    line += cancel_.load() ? "  (cancelling)" : "  (Esc: Cancel)";
    size_t width = static_cast<size_t>(TerminalWidth(ui_.Output()) - 1);
    if (line.size() > width) line.resize(width);
    platform::WriteAll(ui_.Output(), kClearLine + line);
}

void TerminalStatusWindow::SetText(const std::string& text) {
    std::lock_guard lock(ui_.Mutex());
    platform::WriteAll(ui_.Output(), std::string(kClearScreen) + "== " + title_ + " ==\r\n\r\n" + Crlf(text));
}

void TerminalForm::Show(const MainFormModel& model) {
    std::lock_guard lock(ui_.Mutex());
    model_ = model;
    Draw();
}

void TerminalForm::Draw() const {
    size_t labelWidth = 0;
    for (const FormField& field : model_.fields) labelWidth = std::max(labelWidth, field.label.size());
    std::string screen = std::string(kClearScreen) + "== " + model_.windowTitle + " ==\r\n\r\n";
    for (const FormField& field : model_.fields) {
        std::vector<std::string> lines = Lines(field.value);
        screen += "  " + Pad(field.label, labelWidth) + " : " + lines.front() + "\r\n";
        for (size_t i = 1; i < lines.size(); ++i)
            screen += "  " + std::string(labelWidth, ' ') + "   " + lines[i] + "\r\n";
    }
    screen += "\r\n  " + ParseMnemonic(model_.optionsButton).shown + "      " +
              ParseMnemonic(model_.loadButton).shown + "   " + ParseMnemonic(model_.exitButton).shown +
              "\r\n";
    platform::WriteAll(ui_.Output(), screen);
}

void TerminalForm::Redraw() const {
    std::lock_guard lock(ui_.Mutex());
    Draw();
}

std::optional<FormCommand> TerminalForm::CommandForKey(int key) const {
    if (key == kKeyEnd || key == kKeyInterrupt) return FormCommand::Exit;
    if (!enabled_ || key < 0 || key >= 0x100) return std::nullopt;
    // Enter presses the default button.
    if (key == kKeyEnter || std::tolower(key) == ParseMnemonic(model_.loadButton).key) return FormCommand::Load;
    if (std::tolower(key) == ParseMnemonic(model_.optionsButton).key) return FormCommand::Options;
    if (std::tolower(key) == ParseMnemonic(model_.exitButton).key) return FormCommand::Exit;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Ui> CreateTerminalUi(int input, int output) {
    return std::make_unique<TerminalUi>(input, output);
}

}  // namespace ui::detail
