// The category chooser: dialog 135 with the organizer's category names, and the user's pick.
#include "dialogs/category_dlg.hpp"

namespace porter {

ui::DialogTemplate CCategoryDlg::BuildDialog(ui::WindowId owner) const {
    ui::DialogTemplate dialog = ui_.Resources().Template(kDialogCategory);
    dialog.name = "category";
    dialog.owner = owner;
    ui::DialogControl& shownDestination = *dialog.Find(kIdcDestination);
    shownDestination.name = "destination";
    shownDestination.text = destination;
    ui::DialogControl& shownCategory = *dialog.Find(kIdcCategory);
    shownCategory.name = "category";
    shownCategory.text = category;
    ui::DialogControl& list = *dialog.Find(kIdcCategoryList);
    list.entries = names;
    list.selected = selected >= 0 && selected < static_cast<int>(names.size()) ? selected : -1;
    return dialog;
}

bool CCategoryDlg::DoModal(ui::WindowId owner) {
    ui::DialogTemplate dialog = BuildDialog(owner);
    ui::DialogResult result = ui_.Ui().RunDialog(dialog);
    if (result.Cancelled(dialog)) return false;
    selected = result.Selected(kIdcCategoryList);
    return true;
}

}  // namespace porter
