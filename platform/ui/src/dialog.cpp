// Look-ups on a dialog template and the result every back-end starts from.
#include "ui/dialog.hpp"

namespace ui {

// Id 0 never matches, since every unnamed label, frame and line shares it; with duplicate ids the
// first one wins.
const DialogControl* DialogTemplate::Find(uint32_t id) const {
    for (const DialogControl& control : controls)
        if (control.id == id && id != 0) return &control;
    return nullptr;
}

// Shares the const loop rather than repeating it.
DialogControl* DialogTemplate::Find(uint32_t id) {
    return const_cast<DialogControl*>(static_cast<const DialogTemplate&>(*this).Find(id));
}

// An empty name never matches, since unnamed controls all have one; with duplicate names the first
// one wins.
const DialogControl* DialogTemplate::FindNamed(std::string_view wanted) const {
    for (const DialogControl& control : controls)
        if (!wanted.empty() && control.name == wanted) return &control;
    return nullptr;
}

// Hidden default buttons are skipped, so the first visible one is returned.
const DialogControl* DialogTemplate::DefaultButton() const {
    for (const DialogControl& control : controls)
        if (control.kind == ControlKind::DefaultButton && control.visible) return &control;
    return nullptr;
}

bool IsButton(ControlKind kind) {
    return kind == ControlKind::DefaultButton || kind == ControlKind::Button;
}

bool IsList(ControlKind kind) {
    return IsDropDown(kind) || kind == ControlKind::ListBox;
}

bool IsDropDown(ControlKind kind) {
    return kind == ControlKind::DropDownList || kind == ControlKind::SortedDropDownList;
}

bool HoldsChoice(ControlKind kind) {
    return IsList(kind) || kind == ControlKind::CheckBox;
}

// Pictures, frames, lines, progress bars and lists show no text of their own.
bool ShowsText(ControlKind kind) {
    switch (kind) {
        case ControlKind::DefaultButton:
        case ControlKind::Button:
        case ControlKind::LeftText:
        case ControlKind::RightText:
        case ControlKind::CentredText:
        case ControlKind::Edit:
        case ControlKind::GroupBox:
        case ControlKind::CheckBox:
            return true;
        default:
            return false;
    }
}

// Id 5 gives "control-5"; a control with id 0 in row 3 gives "row-3".
std::string ControlName(const DialogControl& control, size_t row) {
    return control.id != 0 ? "control-" + std::to_string(control.id) : "row-" + std::to_string(row);
}

int DialogResult::Selected(uint32_t id) const {
    auto found = selected.find(id);
    return found != selected.end() ? found->second : -1;
}

// Uses kIdOk when there is no visible default button. Check boxes become 0 or 1 (a default of -1
// reads as 0); lists keep their selected entry as it is. Controls with id 0 are left out, so
// Selected gives -1 for them.
DialogResult DefaultResult(const DialogTemplate& dialog) {
    DialogResult result;
    const DialogControl* button = dialog.DefaultButton();
    result.button = button != nullptr ? button->id : kIdOk;
    for (const DialogControl& control : dialog.controls)
        if (HoldsChoice(control.kind) && control.id != 0)
            result.selected[control.id] =
                control.kind == ControlKind::CheckBox ? (control.selected == 1 ? 1 : 0) : control.selected;
    return result;
}

}  // namespace ui
