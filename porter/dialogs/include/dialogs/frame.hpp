#pragma once
// The main window: the form with its title, and the close request.
#include <memory>
#include <string>

#include "dialogs/porter_ui.hpp"

namespace porter {

// Dialog 101 as the main window: titled, its buttons named load, options, exit, snapshots and undo for
// scripts, closing as Exit, control 1018 showing the organizer picture. The display fields
// are the view's to fill.
ui::DialogTemplate MainFormTemplate(const CResources& texts, const std::string& title);

// The main window: the form and its close request.
class CMainFrame {
public:
    explicit CMainFrame(CPorterUi& ui) : ui_(ui) {}
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Opens the form (first call) or shows it again; the form is the main window.
    void Show(const ui::DialogTemplate& form);
    ui::MainForm* Form() { return form_.get(); }

    void PostClose() { closeRequested_ = true; }
    bool CloseRequested() const { return closeRequested_; }

private:
    CPorterUi& ui_;
    std::unique_ptr<ui::MainForm> form_;
    bool closeRequested_ = false;
};

}  // namespace porter
