/*
 * Keeps one main form, opening it on the first Show and reusing it afterwards. The form stays
 * registered as the main window until destruction.
 */
#include "porter/frame.hpp"

namespace porter {

CMainFrame::~CMainFrame() {
    if (form_) ui_.SetMainWindow(nullptr, "");
}

void CMainFrame::Show(const ui::MainFormModel& model) {
    if (!form_) form_ = ui_.Ui().OpenMainForm(model);
    else form_->Show(model);
    ui_.SetMainWindow(form_.get(), model.windowTitle);
}

}  // namespace porter
