#pragma once
// The downloader's window services: the user interface in use, the texts, the main window
// and the message-box routines that every step reports through.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/resources.hpp"
#include "ui/ui.hpp"

namespace porter {

class CPorterUi {
public:
    CPorterUi(ui::Ui& ui, CResources& resources) : ui_(ui), resources_(resources) {}
    CPorterUi(const CPorterUi&) = delete;
    CPorterUi& operator=(const CPorterUi&) = delete;

    ui::Ui& Ui() { return ui_; }
    CResources& Resources() { return resources_; }
    std::string String(uint32_t id) const { return resources_.String(id); }

    // The main window (the form) and the titles of the windows that may own a message box.
    void SetMainWindow(ui::MainForm* form, const std::string& title);
    ui::MainForm* MainForm() const { return mainForm_; }
    ui::WindowId MainWindow() const;
    void SetWindowTitle(ui::WindowId window, const std::string& title);
    void ForgetWindow(ui::WindowId window);

    // The caption of every message box of the program ("Window"/"MBCaption").
    const std::string& MessageCaption() const { return messageCaption_; }
    void SetMessageCaption(std::string caption) { messageCaption_ = std::move(caption); }

    // The progress dialog while one exists: the owner of the program's message boxes then.
    void SetProgressWindow(ui::WindowId window) { progressWindow_ = window; }
    ui::WindowId MessageOwner() const { return progressWindow_ != nullptr ? progressWindow_ : MainWindow(); }

    // The three message-box routines, each with an OK button. Without a caption the owner's
    // title is used, or the main window's; without an owner the main window owns the box.
    void MessageText(const std::string& text, ui::Icon icon, ui::WindowId owner = nullptr,
                     const std::optional<std::string>& caption = std::nullopt);
    void MessageString(uint32_t id, ui::Icon icon, ui::WindowId owner = nullptr,
                       const std::optional<std::string>& caption = std::nullopt);
    void MessageStringWith(uint32_t id, const std::string& argument, ui::Icon icon, ui::WindowId owner = nullptr,
                           const std::optional<std::string>& caption = std::nullopt);

    // The program's rule: the configured caption, owner as MessageOwner().
    void Report(uint32_t id, ui::Icon icon = ui::Icon::Exclamation);
    void ReportWith(uint32_t id, const std::string& argument, ui::Icon icon = ui::Icon::Exclamation);
    // The same, with the reason on a line of its own after the fixed text (none when empty).
    void ReportWithReason(uint32_t id, const std::string& argument, const std::string& reason,
                          ui::Icon icon = ui::Icon::Exclamation);

    // A Yes/No question with the configured caption, owned as MessageOwner(); true on Yes.
    bool Confirm(const std::string& text);

    void PumpMessages() { ui_.PumpMessages(); }

    // While a log is set, the string id of every message shown from the table is added to it.
    // Returns the log set before.
    std::vector<uint32_t>* SetMessageLog(std::vector<uint32_t>* log) {
        std::swap(log, messageLog_);
        return log;
    }

private:
    ui::Ui& ui_;
    CResources& resources_;
    ui::MainForm* mainForm_ = nullptr;
    ui::WindowId progressWindow_ = nullptr;
    std::string messageCaption_;
    std::map<ui::WindowId, std::string> titles_;
    std::vector<uint32_t>* messageLog_ = nullptr;

    void Log(uint32_t id) {
        if (messageLog_ != nullptr) messageLog_->push_back(id);
    }
};

// Logs the ids of the messages shown while it lives (a Load's outcome lists them).
class ScopedMessageLog {
public:
    ScopedMessageLog(CPorterUi& ui, std::vector<uint32_t>& log) : ui_(ui), previous_(ui.SetMessageLog(&log)) {}
    ~ScopedMessageLog() { ui_.SetMessageLog(previous_); }
    ScopedMessageLog(const ScopedMessageLog&) = delete;
    ScopedMessageLog& operator=(const ScopedMessageLog&) = delete;

private:
    CPorterUi& ui_;
    std::vector<uint32_t>* previous_;
};

// "COM" and the number in the program's port-name format ("COM%1d").
std::string PortName(int port);

}  // namespace porter
