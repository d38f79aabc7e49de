/*
 * Builds the category chooser from the texts of dialog 135 and the dialog's own fields, shows it
 * over the owner window, and keeps the index that was chosen.
 */
#include "porter/category_dlg.hpp"

namespace porter {
namespace {

// Row numbers of dialog 135's table.
enum CategoryRow { kRowAllInUse = 0, kRowPleaseSelect = 1, kRowDestination = 4, kRowCategory = 7,
                   kRowOk = 10, kRowCancel = 11 };

}  // namespace

ui::CategoryChooserRequest CCategoryDlg::BuildRequest(ui::WindowId owner) const {
    CResources& texts = ui_.Resources();
    auto row = [&](int index) { return texts.DialogText(kDialogCategory, index); };
    ui::CategoryChooserRequest request;
    // Index -1 gives the dialog's caption.
    request.caption = row(-1);
    request.prompts = {row(kRowAllInUse), row(kRowPleaseSelect)};
    request.destinationLabel = row(kRowDestination);
    request.destination = destination;
    request.categoryLabel = row(kRowCategory);
    request.category = category;
    request.categories.entries = names;
    // A selected value outside names, negative or too large, is passed as -1.
    request.categories.selected = selected >= 0 && selected < static_cast<int>(names.size()) ? selected : -1;
    request.okText = row(kRowOk);
    request.cancelText = row(kRowCancel);
    request.owner = owner;
    return request;
}

bool CCategoryDlg::DoModal(ui::WindowId owner) {
    std::optional<int> chosen = ui_.Ui().ChooseCategory(BuildRequest(owner));
    // On cancel, selected keeps its old value and DoModal returns false.
    if (!chosen) return false;
    selected = *chosen;
    return true;
}

}  // namespace porter
