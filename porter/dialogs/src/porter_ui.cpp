// The message-box routines with their caption and owner rules, and the windows they know.
#include "dialogs/porter_ui.hpp"

namespace porter {

void CPorterUi::SetMainWindow(ui::MainForm* form, const std::string& title) {
    if (mainForm_ != nullptr) titles_.erase(mainForm_->Id());
    mainForm_ = form;
    if (form != nullptr) titles_[form->Id()] = title;
}

ui::WindowId CPorterUi::MainWindow() const {
    return mainForm_ != nullptr ? mainForm_->Id() : nullptr;
}

void CPorterUi::SetWindowTitle(ui::WindowId window, const std::string& title) {
    titles_[window] = title;
}

void CPorterUi::ForgetWindow(ui::WindowId window) {
    titles_.erase(window);
    if (progressWindow_ == window) progressWindow_ = nullptr;
}

void CPorterUi::MessageText(const std::string& text, ui::Icon icon, ui::WindowId owner,
                            const std::optional<std::string>& caption) {
    if (owner == nullptr) owner = MainWindow();
    std::string shownCaption;
    if (caption) {
        shownCaption = *caption;
    } else {
        auto ownerTitle = titles_.find(owner);
        if (ownerTitle != titles_.end() && !ownerTitle->second.empty())
            shownCaption = ownerTitle->second;
        else if (auto mainTitle = titles_.find(MainWindow()); mainTitle != titles_.end())
            shownCaption = mainTitle->second;
    }
    ui_.ShowMessage({shownCaption, text, icon, ui::Buttons::Ok, owner});
}

void CPorterUi::MessageString(uint32_t id, ui::Icon icon, ui::WindowId owner,
                              const std::optional<std::string>& caption) {
    Log(id);
    MessageText(String(id), icon, owner, caption);
}

void CPorterUi::MessageStringWith(uint32_t id, const std::string& argument, ui::Icon icon, ui::WindowId owner,
                                  const std::optional<std::string>& caption) {
    Log(id);
    MessageText(FormatText(String(id), argument), icon, owner, caption);
}

void CPorterUi::Report(uint32_t id, ui::Icon icon) {
    MessageString(id, icon, MessageOwner(), messageCaption_);
}

void CPorterUi::ReportWith(uint32_t id, const std::string& argument, ui::Icon icon) {
    MessageStringWith(id, argument, icon, MessageOwner(), messageCaption_);
}

void CPorterUi::ReportWithReason(uint32_t id, const std::string& argument, const std::string& reason, ui::Icon icon) {
    Log(id);
    std::string text = FormatText(String(id), argument);
    if (!reason.empty()) text += "\n" + reason;
    MessageText(text, icon, MessageOwner(), messageCaption_);
}

bool CPorterUi::Confirm(const std::string& text) {
    return ui_.ShowMessage({messageCaption_, text, ui::Icon::Question, ui::Buttons::YesNo, MessageOwner()}) ==
           ui::Answer::Yes;
}

std::string PortName(int port) {
    return FormatNumber("COM%1d", port);
}

}  // namespace porter
