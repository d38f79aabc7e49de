// Script answers for dialog templates and the transcript lines of a dialog.
#include "dialog_script.hpp"

#include "ui_text.hpp"

namespace ui::detail {
namespace {

std::string LineText(const ScriptAnswer& answer) {
    return "line " + std::to_string(answer.line) + ": ";
}

// A check box's states as a script names them besides 0 and 1.
const std::vector<std::string> kCheckStates{"off", "on"};

// An entry of a list given by index (digits) or by its text; -1 when it names none.
int FindEntry(const std::vector<std::string>& entries, const std::string& wanted) {
    // Digits are tried before text, so a list entry whose own text is all digits can only be
    // chosen by its index. IsNumber allows at most nine digits, so std::stoi never overflows an
    // int and never sees a sign. For example, "3" on a three-entry list gives -1, because the
    // indices run 0 to 2.
    if (IsNumber(wanted)) {
        int index = std::stoi(wanted);
        return index < static_cast<int>(entries.size()) ? index : -1;
    }
    // The text must match exactly, case included; when entries repeat, the first one wins.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == wanted) return static_cast<int>(i);
    return -1;
}

// Writes the whole list as one quoted value with '|' between the entries, so {"a", "b"} becomes
// Quote("a|b").
std::string JoinEntries(const std::vector<std::string>& entries) {
    std::string joined;
    for (size_t i = 0; i < entries.size(); ++i) joined += (i ? "|" : "") + entries[i];
    return Quote(joined);
}

// Falls back to the numeric id when the id names no control, or names one without a name; for
// example, an unnamed button with id 2 is written as "2".
std::string ButtonName(const DialogTemplate& dialog, uint32_t id) {
    const DialogControl* button = dialog.Find(id);
    return button != nullptr && !button->name.empty() ? button->name : std::to_string(id);
}

// Starts with ": " before the first named button and uses ", " between the rest, so the error
// message reads "...its buttons: Ok, Cancel". With no named buttons, nothing is appended.
std::string ButtonNames(const DialogTemplate& dialog) {
    std::string names;
    for (const DialogControl& control : dialog.controls)
        if (IsButton(control.kind) && !control.name.empty()) names += (names.empty() ? ": " : ", ") + control.name;
    return names;
}

}  // namespace

// The nine-digit cap keeps the largest value, 999999999, inside a 32-bit int for FindEntry's
// std::stoi. Only '0' to '9' count, so a sign or a space makes the text no number.
bool IsNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

DialogResult ScriptedResult(const DialogTemplate& dialog, const ScriptAnswer& scripted,
                            std::vector<std::string>& errors) {
    // Every control the line does not set keeps the dialog's default, and so does the whole result
    // on the early error return below.
    DialogResult result = DefaultResult(dialog);
    // The first word must be the name of a button; an empty line or a name of any other control is
    // an error.
    const DialogControl* button = scripted.words.empty() ? nullptr : dialog.FindNamed(scripted.words[0]);
    if (button == nullptr || !IsButton(button->kind)) {
        errors.push_back(LineText(scripted) + "a " + dialog.name + " answer starts with one of its buttons" +
                         ButtonNames(dialog));
        return result;
    }
    result.button = button->id;
    // After a cancelling button, the options and the bare entry are not read at all.
    // DialogAnswerLine also stops after the button in this case.
    if (result.Cancelled(dialog)) return result;
    // Sets one list or check box. A hidden control reports an error and stays unchanged. A check
    // box looks its value up in kCheckStates, so "0", "1", "off" and "on" work and "2" fails. An
    // unknown value falls back to the control's current selection, yet the control still counts as
    // changed by the user.
    auto choose = [&](const DialogControl& list, const std::string& wanted) {
        if (!list.visible) {
            errors.push_back(LineText(scripted) + "the " + list.name + " list is hidden");
            return;
        }
        const bool box = list.kind == ControlKind::CheckBox;
        int index = FindEntry(box ? kCheckStates : list.entries, wanted);
        if (index < 0) {
            errors.push_back(LineText(scripted) + "no " + (box ? "state" : "entry") + " \"" + wanted + "\" in the " +
                             (list.name.empty() ? std::string("list") : list.name + (box ? " box" : " list")));
            index = list.selected;
        }
        result.selected[list.id] = index;
        result.changedByUser.insert(list.id);
    };
    // Each KEY=VALUE option must name a control that holds a choice; any other key becomes an
    // error, and the remaining options are still read.
    for (const auto& [key, wanted] : scripted.options) {
        const DialogControl* list = dialog.FindNamed(key);
        if (list != nullptr && HoldsChoice(list->kind))
            choose(*list, wanted);
        else
            errors.push_back(LineText(scripted) + "the " + dialog.name + " dialog has no list " + key);
    }
    // A second word is the bare entry for the dialog's first unnamed list. The function returns
    // right after setting it, so only that one list is set, and any words after the second are not
    // read.
    if (scripted.words.size() > 1) {
        for (const DialogControl& control : dialog.controls) {
            // Controls with id 0 are skipped here, just as they are in DialogAnswerLine.
            if (IsList(control.kind) && control.name.empty() && control.id != 0) {
                choose(control, scripted.words[1]);
                return result;
            }
        }
        errors.push_back(LineText(scripted) + "the " + dialog.name + " dialog has no unnamed list");
    }
    return result;
}

// Each named list or text, then the one unnamed list.
std::string DialogOpenLine(const DialogTemplate& dialog, const std::string& owner) {
    // Every check box, text or list that has a name adds NAME=VALUE; buttons are left out.
    std::string line = dialog.name + "-open caption=" + Quote(dialog.caption);
    const DialogControl* unnamedList = nullptr;
    for (const DialogControl& control : dialog.controls) {
        if (IsButton(control.kind)) continue;
        // The first unnamed list is kept before the name check, so that it is written once at the
        // end as entries= and selected= rather than under a name.
        if (IsList(control.kind) && control.name.empty() && unnamedList == nullptr) unnamedList = &control;
        if (control.name.empty()) continue;
        // A visible check box is written as "on" only when its selection is 1; any other value is
        // written as "off".
        if (control.kind == ControlKind::CheckBox)
            line +=
                " " + control.name + "=" + (control.visible ? kCheckStates[control.selected == 1 ? 1 : 0] : "hidden");
        else if (!IsList(control.kind))
            line += " " + control.name + "=" + Quote(control.text);
        else if (!control.visible)
            line += " " + control.name + "=hidden";
        else
            line += " " + control.name + "=" + JoinEntries(control.entries) + " " + control.name +
                    "-selected=" + std::to_string(control.selected);
    }
    // Only the first unnamed list is written; any later unnamed lists are left out.
    if (unnamedList != nullptr)
        line += " entries=" + JoinEntries(unnamedList->entries) + " selected=" + std::to_string(unnamedList->selected);
    // The owner is always the last field of the line.
    return line + " owner=" + owner;
}

// Every visible control that shows a non-empty text adds NAME=TEXT. ControlName also receives the
// table row, so unnamed controls get a name as well.
std::string ControlTexts(const DialogTemplate& dialog) {
    std::string fields;
    for (size_t row = 0; row < dialog.controls.size(); ++row) {
        const DialogControl& control = dialog.controls[row];
        if (control.visible && ShowsText(control.kind) && !control.text.empty())
            fields += " " + ControlName(control, row) + "=" + Quote(control.text);
    }
    return fields;
}

// The button, then each list's choice by name (the unnamed one as index).
std::string DialogAnswerLine(const DialogTemplate& dialog, const DialogResult& result) {
    std::string line = dialog.name + "-answer " + ButtonName(dialog, result.button);
    // A cancelled answer stops after the button, just as ScriptedResult ignores everything after a
    // cancelling button.
    if (result.Cancelled(dialog)) return line;
    bool unnamedWritten = false;
    for (const DialogControl& control : dialog.controls) {
        // Controls with id 0 and controls that hold no choice are skipped.
        if (!HoldsChoice(control.kind) || control.id == 0) continue;
        // The value written is always the number from result.Selected, including for check boxes,
        // even though a script may answer them with off/on.
        std::string value = std::to_string(result.Selected(control.id));
        if (!control.name.empty()) {
            line += " " + control.name + "=" + value;
            // Only controls marked with reportsChange add NAME-changed=yes or NAME-changed=no,
            // taken from result.ChangedByUser.
            if (control.reportsChange)
                line += " " + control.name + "-changed=" + (result.ChangedByUser(control.id) ? "yes" : "no");
        } else if (!unnamedWritten && IsList(control.kind)) {
            line += " index=" + value;
            unnamedWritten = true;
        }
    }
    return line;
}

}  // namespace ui::detail
