#pragma once
// Dialog templates on character cells: a dialog unit grid mapped onto the terminal's columns
// and rows, so that every template draws without code of its own.
#include <cstdint>
#include <string>

#include "ui/dialog.hpp"

namespace ui::detail {

// Where a control lands on the character grid.
struct CellRect {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
};

// Seven dialog units make two columns (the cell is narrower than a proportional font's
// average width allows for, so texts keep their length); eight make one row.
CellRect ToCells(int x, int y, int width, int height);

// The dialog's caption line and its controls, lines ending in CR LF; the list with focusId
// is drawn in inverse.
std::string DrawDialog(const DialogTemplate& dialog, uint32_t focusId);

}  // namespace ui::detail
