#pragma once
// The main window: the form with its title, and the close request.
#include <memory>
#include <string>

#include "porter/porter_ui.hpp"

namespace porter {

class CMainFrame {
public:
    explicit CMainFrame(CPorterUi& ui) : ui_(ui) {}
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Opens the form (first call) or shows the model again; the form is the main window.
    void Show(const ui::MainFormModel& model);
    ui::MainForm* Form() { return form_.get(); }

    void PostClose() { closeRequested_ = true; }
    bool CloseRequested() const { return closeRequested_; }

private:
    CPorterUi& ui_;
    std::unique_ptr<ui::MainForm> form_;
    bool closeRequested_ = false;
};

}  // namespace porter
