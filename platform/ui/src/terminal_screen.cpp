// Draws a dialog template onto a grid of character cells.
#include "terminal_screen.hpp"

#include <algorithm>
#include <vector>

#include "ui_text.hpp"

namespace ui::detail {
namespace {

// Render emits these two sequences only where a row switches between inverse and normal cells.
constexpr const char* kInverse = "\x1b[7m";
constexpr const char* kNormal = "\x1b[0m";
// Texts may run past their box (cells are wider than the font they were laid out for), up
// to this many columns beyond the dialog's right edge.
constexpr int kOverflowColumns = 16;

// Converts dialog units to columns at two columns per seven units, rounded to the nearest: 100
// units give (200 + 3) / 7 = 29 columns, and 7 units give 2.
int Columns(int dialogUnits) {
    return (dialogUnits * 2 + 3) / 7;
}
// Converts dialog units to rows at one row per eight units, rounded half up: 100 units give 104 /
// 8 = 13 rows, 12 give 2, and 11 give 1.
int Rows(int dialogUnits) {
    return (dialogUnits + 4) / 8;
}

// One character cell of the grid: its character and whether it is drawn in inverse.
struct Cell {
    char c = ' ';
    bool inverse = false;
};

// A fixed-size character grid that is always at least one row high. Later writes overwrite earlier
// ones, so the order in which things are drawn decides what stays visible.
class Grid {
public:
    Grid(int columns, int rows)
        : columns_(columns),
          cells_(static_cast<size_t>(std::max(rows, 1)), std::vector<Cell>(static_cast<size_t>(columns))) {}

    // Clips silently: a row outside the grid is dropped, characters left of column 0 are skipped
    // one by one, and writing stops at the right edge.
    void Put(int column, int row, std::string_view text, bool inverse = false) {
        if (row < 0 || row >= static_cast<int>(cells_.size())) return;
        for (size_t i = 0; i < text.size(); ++i) {
            int at = column + static_cast<int>(i);
            if (at < 0) continue;
            if (at >= columns_) break;
            cells_[static_cast<size_t>(row)][static_cast<size_t>(at)] = {text[i], inverse};
        }
    }

    // Trims plain trailing spaces from each row but keeps inverse spaces, so an empty focused
    // entry still shows as a cell. The escape sequence is emitted only where the inverse state
    // changes, and each row is reset before its CR LF so inverse never carries into the next line.
    std::string Render() const {
        std::string screen;
        for (const std::vector<Cell>& row : cells_) {
            size_t end = row.size();
            while (end > 0 && row[end - 1].c == ' ' && !row[end - 1].inverse) --end;
            bool inverse = false;
            for (size_t i = 0; i < end; ++i) {
                if (row[i].inverse != inverse) {
                    inverse = row[i].inverse;
                    screen += inverse ? kInverse : kNormal;
                }
                screen += row[i].c;
            }
            if (inverse) screen += kNormal;
            screen += "\r\n";
        }
        return screen;
    }

private:
    int columns_;
    std::vector<std::vector<Cell>> cells_;
};

// A negative width leaves the text unchanged; for example, Clip("abcdef", 3) gives "abc", while
// Clip("abcdef", -2) gives "abcdef".
std::string Clip(std::string text, int width) {
    if (width >= 0 && static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
    return text;
}

// Sizes below 2 are raised to 2, so both corners always exist. The title starts two columns in,
// padded by a space on each side, and is clipped to width - 5. For a box 20 wide, the title keeps
// at most 15 characters, ending at column + 18, just left of the '+' at column + 19.
void DrawFrameBox(Grid& grid, const CellRect& cells, const std::string& title) {
    int right = cells.column + std::max(cells.width, 2) - 1;
    int bottom = cells.row + std::max(cells.height, 2) - 1;
    std::string rule(static_cast<size_t>(right - cells.column + 1), '-');
    rule.front() = rule.back() = '+';
    grid.Put(cells.column, cells.row, rule);
    grid.Put(cells.column, bottom, rule);
    for (int row = cells.row + 1; row < bottom; ++row) {
        grid.Put(cells.column, row, "|");
        grid.Put(right, row, "|");
    }
    if (!title.empty()) grid.Put(cells.column + 2, cells.row, " " + Clip(title, right - cells.column - 5) + " ");
}

// Draws one row per text line, up to the box's height. Right and centred alignment apply only when
// the line fits the box; for example, a 4-character centred line in a 10-column box starts 3
// columns in. An edit control is clipped to its box, while other texts may run on up to the limit
// column.
void DrawText(Grid& grid, const DialogControl& control, const CellRect& cells, int limit) {
    std::vector<std::string> lines = Lines(control.text);
    int rows = std::max(cells.height, 1);
    for (int i = 0; i < rows && i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[static_cast<size_t>(i)];
        int length = static_cast<int>(line.size());
        int column = cells.column;
        if (control.kind == ControlKind::RightText && length < cells.width) column += cells.width - length;
        if (control.kind == ControlKind::CentredText && length < cells.width) column += (cells.width - length) / 2;
        grid.Put(column, cells.row + i, Clip(line, control.kind == ControlKind::Edit ? cells.width : limit - column));
    }
}

// The entries in rows, scrolled so that the selected one shows; it is marked with '>' and,
// while the list has the focus, drawn in inverse.
void DrawListBox(Grid& grid, const DialogControl& control, const CellRect& cells, bool focused) {
    // Scrolls only as far as the selection needs. With 3 rows and entry 5 selected, first is 3, so
    // entries 3 to 5 show and the selected one is on the last row. A negative selection shows from
    // the top with no marker.
    const int rows = std::max(cells.height, 1);
    const int count = static_cast<int>(control.entries.size());
    const int first = control.selected >= rows ? control.selected - rows + 1 : 0;
    for (int row = 0; row < rows && first + row < count; ++row) {
        const bool chosen = first + row == control.selected;
        // The width is reduced by two because the marker and the space after it take the first two
        // columns.
        std::string line = Clip(OneLine(control.entries[static_cast<size_t>(first + row)]), cells.width - 2);
        grid.Put(cells.column, cells.row + row, chosen ? ">" : " ");
        grid.Put(cells.column + 2, cells.row + row, line.empty() ? " " : line, chosen && focused);
    }
}

}  // namespace

// Each size is at least one cell, so even a very small control still gets a place on the grid.
CellRect ToCells(int x, int y, int width, int height) {
    return {Columns(x), Rows(y), std::max(Columns(width), 1), std::max(Rows(height), 1)};
}

std::string DrawDialog(const DialogTemplate& dialog, uint32_t focusId) {
    CellRect whole = ToCells(0, 0, dialog.width, dialog.height);
    // The grid is kOverflowColumns wider than the dialog, so that Put's right-edge clipping lands
    // at the overflow limit instead of the dialog's edge.
    int limit = whole.width + kOverflowColumns;
    Grid grid(limit, whole.height);
    // Boxes and lines first: texts and lists are drawn over them.
    for (const DialogControl& control : dialog.controls) {
        if (!control.visible) continue;
        CellRect cells = ToCells(control.x, control.y, control.width, control.height);
        if (control.kind == ControlKind::GroupBox) DrawFrameBox(grid, cells, control.text);
        if (control.kind == ControlKind::Line)
            grid.Put(cells.column, cells.row, std::string(static_cast<size_t>(cells.width), '-'));
    }
    for (const DialogControl& control : dialog.controls) {
        if (!control.visible) continue;
        CellRect cells = ToCells(control.x, control.y, control.width, control.height);
        switch (control.kind) {
            case ControlKind::LeftText:
            case ControlKind::RightText:
            case ControlKind::CentredText:
            case ControlKind::Edit:
                DrawText(grid, control, cells, limit);
                break;
            case ControlKind::DefaultButton:
            case ControlKind::Button: {
                // A button is drawn as "<text>" without its access-key marker, centred in its box,
                // and never starts left of the box.
                std::string shown = "<" + ParseMnemonic(control.text).shown + ">";
                int column = cells.column + std::max(0, (cells.width - static_cast<int>(shown.size())) / 2);
                grid.Put(column, cells.row, shown);
                break;
            }
            case ControlKind::DropDownList:
            case ControlKind::SortedDropDownList: {
                // A drop-down list shows only its current entry. A selection out of range shows
                // blank, and a blank value is drawn as one space so that the focused cell still
                // shows in inverse.
                bool valid = control.selected >= 0 && control.selected < static_cast<int>(control.entries.size());
                std::string value = valid ? control.entries[static_cast<size_t>(control.selected)] : "";
                value = Clip(value, std::max(cells.width - 4, 1));
                grid.Put(cells.column, cells.row, "< ");
                grid.Put(cells.column + 2, cells.row, value.empty() ? " " : value, control.id == focusId);
                // The closing " >" goes after at least one column of value, so an empty drop-down
                // list still reads "<   >".
                grid.Put(cells.column + 2 + static_cast<int>(std::max<size_t>(value.size(), 1)), cells.row, " >");
                break;
            }
            case ControlKind::ListBox:
                DrawListBox(grid, control, cells, control.id == focusId);
                break;
            case ControlKind::CheckBox: {
                // "[x] Take a [s]napshot": the box in inverse while it has the focus.
                grid.Put(cells.column, cells.row, control.selected == 1 ? "[x]" : "[ ]", control.id == focusId);
                grid.Put(cells.column + 4, cells.row,
                         Clip(OneLine(ParseMnemonic(control.text).shown), limit - cells.column - 4));
                break;
            }
            case ControlKind::ProgressBar:
                // The bar is drawn as an empty frame of dots; the terminal back-end's progress
                // dialogs draw their own bar on a single line instead.
                grid.Put(cells.column, cells.row,
                         "[" + std::string(static_cast<size_t>(std::max(cells.width - 2, 0)), '.') + "]");
                break;
            // These kinds draw nothing in this pass; lines and group boxes were already drawn in
            // the first pass.
            case ControlKind::Picture:
            case ControlKind::Frame:
            case ControlKind::Line:
            case ControlKind::GroupBox:
                break;
        }
    }
    // The caption line and a blank line go above the grid, and all line ends are CR LF.
    return "== " + dialog.caption + " ==\r\n\r\n" + grid.Render();
}

}  // namespace ui::detail
