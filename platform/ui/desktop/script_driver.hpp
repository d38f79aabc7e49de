#pragma once
// The desktop back-end's test seam: with ORGANIZER_UI_SCRIPT set, the script's answers are
// given by pressing the windows' own widgets (so a program runs through Qt's signals and
// loop as it does for a person), and what the windows show is appended to
// ORGANIZER_UI_TRANSCRIPT in the batch back-end's line format, together with how the event
// loop kept up while a progress dialog was open. Without either variable it does nothing.
#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends.hpp"
#include "batch_script.hpp"
#include "transcript.hpp"
#include "ui/ui.hpp"

namespace ui::detail {

// Watches one progress dialog while it is open: a Qt timer counts how often the event loop
// came round (the longest gap between two rounds tells whether the window kept answering),
// paint events of the dialog are counted, and the form's controls are checked to stay
// disabled. A scripted Cancel is pressed on the dialog's own button; the time from that press
// to the program noticing it and to the dialog closing is measured on the real clock.
class ProgressWatch final : public QObject {
public:
    ProgressWatch(const Transcript& transcript, QWidget& dialog, QWidget* form, QAbstractButton* cancel,
                  std::optional<ScriptAnswer> answer);
    ~ProgressWatch() override;
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    void Status(const std::string& text) const;
    void Percent(int percent);
    void Detail(const std::string& text) const;
    // The dialog's Cancel was pressed (by anyone), and the program saw it pressed.
    void Pressed();
    void Seen();
    // A pump of the message loop by a wait (counts down "cancel after=N").
    void Pumped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;
    void Tick(bool lookAtForm);
    void PressCancel();
    static long Ms(Clock::duration span);

    const Transcript& transcript_;
    QPointer<QWidget> form_;
    QPointer<QAbstractButton> cancel_;
    QTimer heartbeat_;
    std::optional<int> cancelAtPercent_;
    std::optional<int> cancelAfterPumps_;
    int pumps_ = 0;
    long ticks_ = 0;
    long paints_ = 0;
    bool formEnabledSeen_ = false;
    Clock::time_point lastRound_;
    Clock::duration longestGap_{};
    std::optional<Clock::time_point> cancelPressed_;
    std::optional<Clock::time_point> cancelSeen_;
    bool pressedLogged_ = false;
};

class ScriptDriver {
public:
    ScriptDriver(const std::string& program, const DesktopDrive& drive);

    bool Scripted() const { return scripted_; }
    // Anything to do: a script to answer or a transcript to write.
    bool Active() const { return scripted_ || transcript_.Open(); }
    const Transcript& Log() const { return transcript_; }

    // The form as shown (title, named buttons, display fields as the widgets hold them).
    void FormShown(const QWidget& window, const DialogTemplate& form) const;
    void FormCommand(const DialogTemplate& form, uint32_t id) const;
    void FormEnabled(bool enabled) const;
    // Presses the button the script names next, or the close box once it names none, if the
    // form still waits for a command by then.
    void NextFormCommand(QWidget& window, const DialogTemplate& form, std::function<bool()> waiting);

    // Before a message box runs: its scripted answer (or its default) is pressed once it
    // shows. After it: the line of what it showed and the answer.
    void DriveMessage(QMessageBox& box, const std::vector<std::pair<QPushButton*, Answer>>& buttons, Buttons kind);
    void MessageShown(const QMessageBox& box, Buttons kind, const std::string& owner, Answer answer) const;

    // Before a dialog runs: the lines of what it shows, and its scripted answer (or its
    // default button) given on its widgets once it runs. After it: the answer's line.
    void DriveDialog(QDialog& window, const DialogTemplate& dialog, const std::string& owner,
                     const std::map<uint32_t, QWidget*>& controls);
    void DialogAnswered(const DialogTemplate& dialog, const DialogResult& result) const;

    // A progress dialog opened: the watch stays with it until it closes.
    std::unique_ptr<ProgressWatch> WatchProgress(QWidget& dialog, const ProgressRequest& request,
                                                 const std::string& owner, QWidget* form, QAbstractButton* cancel);

private:
    void ReportScriptError(const std::string& error) const;

    bool scripted_;
    Transcript transcript_;
    BatchScript script_;
};

}  // namespace ui::detail
