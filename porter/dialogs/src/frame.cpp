// The main window: dialog 101 as the form, and the close request.
#include "dialogs/frame.hpp"

namespace porter {

ui::DialogTemplate MainFormTemplate(const CResources& texts, const std::string& title) {
    ui::DialogTemplate form = texts.Template(kDialogForm);
    form.name = "form";
    form.caption = title;
    form.cancelId = kIdcExit;
    form.Find(kIdcLoad)->name = "load";
    form.Find(kIdcOptions)->name = "options";
    form.Find(kIdcExit)->name = "exit";
    form.Find(kIdcSnapshots)->name = "snapshots";
    form.Find(kIdcUndo)->name = "undo";
    form.Find(kIdcPicture)->picture = "organizer";
    form.Find(kIdcHidden)->visible = false;
    return form;
}

CMainFrame::~CMainFrame() {
    if (form_) ui_.SetMainWindow(nullptr, "");
}

void CMainFrame::Show(const ui::DialogTemplate& form) {
    if (!form_)
        form_ = ui_.Ui().OpenMainForm(form);
    else
        form_->Show(form);
    ui_.SetMainWindow(form_.get(), form.caption);
}

}  // namespace porter
