#pragma once
// A window described as data: its controls with kind, id, position and size in dialog units,
// texts and list entries. Every back-end draws any such template (the terminal on character
// cells, the batch back-end as transcript lines, the desktop with widgets), so a new dialog is
// a table, not a change to the back-ends. Results are read back by control id.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Identifies the window that owns a message box or dialog; null: no owner.
using WindowId = const void*;

enum class ControlKind {
    DefaultButton,
    Button,
    Picture,
    LeftText,
    RightText,
    CentredText,
    Frame,
    Line,
    Edit,
    ProgressBar,
    DropDownList,
    SortedDropDownList,
    GroupBox,
    // A list that shows its entries in rows, one of them selected.
    ListBox,
    // A box with its text beside it; its state is `selected`: 0 clear, 1 checked.
    CheckBox
};

// The usual ids of the buttons that close a dialog.
inline constexpr uint32_t kIdOk = 1;
inline constexpr uint32_t kIdCancel = 2;

struct DialogControl {
    uint32_t id = 0;  // 0: none (labels, frames, lines)
    ControlKind kind = ControlKind::LeftText;
    // Buttons carry their access key after '&' ("E&xit"); texts may span lines.
    std::string text;
    // Dialog units: a quarter of the font's average character width across, an eighth of
    // its height down. A drop-down list's height includes its open list.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Lists: the entries and the selected one (-1: none); a check box: 1 when checked.
    std::vector<std::string> entries;
    int selected = -1;
    bool visible = true;
    // The word scripts and the transcript use for this control (language independent);
    // empty: the control is not named there.
    std::string name;
    // A display field: the text of the label beside it, shown with the value by the text
    // back-ends ("Destination:  ADDRESS"). Empty: not a field.
    std::string label;
    // A list whose caller wants to know whether the user changed it, even back to where it
    // started.
    bool reportsChange = false;
    // The picture a back-end draws for a Picture control (its own art; "" for none).
    std::string picture;
};

struct DialogTemplate {
    // Scripts and the transcript name the window by this word ("options", "category", "form").
    std::string name;
    std::string caption;
    int width = 0;
    int height = 0;
    std::vector<DialogControl> controls;
    // What Escape, Ctrl-C and the window's close box give.
    uint32_t cancelId = kIdCancel;
    WindowId owner = nullptr;

    const DialogControl* Find(uint32_t id) const;
    DialogControl* Find(uint32_t id);
    const DialogControl* FindNamed(std::string_view name) const;
    // The button that Enter presses (the first DefaultButton); null when there is none.
    const DialogControl* DefaultButton() const;
};

bool IsButton(ControlKind kind);
// Drop-down lists and list boxes: a choice among entries.
bool IsList(ControlKind kind);
// A list that shows one entry and opens on demand.
bool IsDropDown(ControlKind kind);
// What the user sets and the result reports by control id: the lists and check boxes.
bool HoldsChoice(ControlKind kind);
// Whether the control shows a text of its own (buttons, static texts, group boxes, edits).
bool ShowsText(ControlKind kind);

// How every back-end names a control when listing or finding it: "control-<id>", or
// "row-<n>" (its place in the table) for a control without an id.
std::string ControlName(const DialogControl& control, size_t row);

// How a dialog was closed.
struct DialogResult {
    uint32_t button = 0;               // the id of the button that closed it
    std::map<uint32_t, int> selected;  // list selections and check box states by control id
    std::set<uint32_t> changedByUser;  // lists and check boxes the user changed

    // The entry chosen in the list with this id (-1 when none or no such list).
    int Selected(uint32_t id) const;
    // Whether the check box with this id was left checked.
    bool Checked(uint32_t id) const { return Selected(id) == 1; }
    bool ChangedByUser(uint32_t id) const { return changedByUser.count(id) != 0; }
    bool Cancelled(const DialogTemplate& dialog) const { return button == dialog.cancelId; }
};

// The result of pressing the default button without changing anything.
DialogResult DefaultResult(const DialogTemplate& dialog);

}  // namespace ui
