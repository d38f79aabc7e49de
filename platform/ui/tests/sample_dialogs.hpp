/*
 * Builds dialog templates for the back-end tests out of positioned controls, in dialog units.
 * Control fills one DialogControl and List wraps it for drop-down lists. The dialog builders first
 * assign the whole control vector and only then adjust single controls through Find, so those ids
 * must be in the vector when Find runs. Form stacks one label/value row per field downward and
 * numbers the value controls upward from 2000, so the caller's field order decides both their
 * position and their id.
 */
#pragma once
// Dialog templates for the back-end tests, laid out like the downloader's own.
#include <string>
#include <vector>

#include "ui/dialog.hpp"

namespace ui_test {

// Copies each argument into a default-built control; every field not set here keeps its default,
// and an empty name leaves the control unnamed.
inline ui::DialogControl Control(uint32_t id, ui::ControlKind kind, std::string text, int x, int y, int width,
                                 int height, std::string name = "") {
    ui::DialogControl control;
    control.id = id;
    control.kind = kind;
    control.text = std::move(text);
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
    control.name = std::move(name);
    return control;
}

inline ui::DialogControl List(uint32_t id, int x, int y, int width, std::vector<std::string> entries, int selected,
                              std::string name = "") {
    // A drop-down list always gets empty text and a height of 60 units, whatever it holds.
    ui::DialogControl list = Control(id, ui::ControlKind::DropDownList, "", x, y, width, 60, std::move(name));
    list.entries = std::move(entries);
    list.selected = selected;
    return list;
}

// Three lists: port (its change reported), path (hidden on request), tel.
inline ui::DialogTemplate OptionsDialog(bool pathVisible) {
    using K = ui::ControlKind;
    ui::DialogTemplate dialog;
    dialog.name = "options";
    dialog.caption = "Options";
    dialog.width = 193;
    dialog.height = 121;
    dialog.controls = {
        Control(1, K::DefaultButton, "OK", 85, 105, 50, 14, "ok"),
        Control(2, K::Button, "Cancel", 139, 105, 50, 14, "cancel"),
        Control(0, K::GroupBox, "Setup Communications", 6, 6, 181, 28),
        Control(0, K::LeftText, "COM Port :", 11, 19, 34, 8),
        List(1017, 47, 17, 40, {"COM1", "COM3", "COM4"}, 0, "port"),
        Control(1035, K::LeftText, "Path :", 92, 19, 19, 8),
        List(1012, 113, 17, 70, {"Docking Station", "Infrared (IrDA)"}, 1, "path"),
        Control(0, K::LeftText, "TEL Appl. :", 11, 74, 36, 8),
        List(1039, 47, 73, 40, {"TEL1", "TEL2", "TEL3"}, 0, "tel"),
    };
    // These flags are set after the vector is filled, on the controls with these ids; the path
    // list 1012 and its label 1035 take the same visibility, so neither is shown without the
    // other.
    dialog.Find(1017)->reportsChange = true;
    dialog.Find(1012)->visible = pathVisible;
    dialog.Find(1035)->visible = pathVisible;
    return dialog;
}

// One unnamed list and two named texts.
inline ui::DialogTemplate CategoryDialog(std::vector<std::string> entries, int selected) {
    using K = ui::ControlKind;
    ui::DialogTemplate dialog;
    dialog.name = "category";
    dialog.caption = "Downloader";
    dialog.width = 198;
    dialog.height = 104;
    dialog.controls = {
        Control(0, K::LeftText, "All categories for this application are currently in use.", 7, 8, 172, 8),
        Control(0, K::LeftText, "Please select an existing category.", 7, 49, 113, 8),
        List(1034, 58, 61, 134, std::move(entries), selected),
        Control(0, K::LeftText, "Destination", 15, 21, 36, 8),
        Control(1026, K::LeftText, " ADDRESS", 59, 21, 130, 8, "destination"),
        Control(0, K::LeftText, "Category", 21, 33, 30, 8),
        Control(1027, K::LeftText, " Work", 59, 33, 130, 8, "category"),
        Control(1, K::DefaultButton, "OK", 87, 87, 50, 14, "ok"),
        Control(2, K::Button, "Cancel", 141, 87, 50, 14, "cancel"),
    };
    return dialog;
}

// Two check boxes (the first checked) and an unnamed list box of three entries.
inline ui::DialogTemplate ChoicesDialog() {
    using K = ui::ControlKind;
    ui::DialogTemplate dialog;
    dialog.name = "options";
    dialog.caption = "Choices";
    dialog.width = 200;
    dialog.height = 110;
    // The list box is built separately so its entries and first selection ("monday", index 0) can
    // be set before it is copied into the vector.
    ui::DialogControl rows = Control(1056, K::ListBox, "", 7, 40, 186, 40);
    rows.entries = {"monday", "tuesday", "wednesday"};
    rows.selected = 0;
    dialog.controls = {
        Control(1050, K::CheckBox, "Take a &snapshot", 7, 7, 150, 10, "snapshot"),
        Control(1051, K::CheckBox, "&Verify", 7, 20, 150, 10, "verify"),
        rows,
        Control(1, K::DefaultButton, "OK", 89, 90, 50, 14, "ok"),
        Control(2, K::Button, "Cancel", 143, 90, 50, 14, "cancel"),
    };
    // For a check box, selected 1 means checked; the terminal test reads this box back with
    // Selected(1050) and expects 1 while nothing touches it.
    dialog.Find(1050)->selected = 1;
    return dialog;
}

// A main form: labelled fields (label, value) and the buttons load, exit, options.
inline ui::DialogTemplate Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    using K = ui::ControlKind;
    ui::DialogTemplate form;
    form.name = "form";
    form.caption = "Downloader for LU/MK-325P/345P";
    form.width = 272;
    form.height = 148;
    // Exit (1010) is the form's cancel command; the terminal test expects Ctrl-C to report 1010.
    form.cancelId = 1010;
    form.controls = {
        Control(1009, K::DefaultButton, "&Load", 167, 129, 42, 14, "load"),
        Control(1010, K::Button, "E&xit", 214, 129, 42, 14, "exit"),
        Control(1031, K::Button, "&Options...", 11, 129, 50, 14, "options"),
    };
    int y = 9;
    uint32_t id = 2000;
    for (const auto& [label, value] : fields) {
        form.controls.push_back(Control(0, K::RightText, label, 5, y, 117, 8));
        // A value holding a newline becomes an Edit 24 units high, any other a LeftText 8 high, so
        // rows advance by 28 or 12. For the fields " Phone list", "first\nsecond" and "12" the
        // rows sit at y 9, 21 and 49, with ids 2000, 2001 and 2002.
        ui::DialogControl field = Control(id++, value.find('\n') != std::string::npos ? K::Edit : K::LeftText, value,
                                          130, y, 130, value.find('\n') != std::string::npos ? 24 : 8);
        // The value control also carries its label's text, besides the separate right-aligned
        // label at x 5.
        field.label = label;
        form.controls.push_back(field);
        y += field.height + 4;
    }
    return form;
}

}  // namespace ui_test
