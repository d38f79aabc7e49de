#pragma once
// Dialog templates as Qt widgets: dialog units to pixels with the font's average character
// size, one widget per control, named "control-<id>" (or "row-<n>" for controls without an id).
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>

#include "ui/dialog.hpp"

namespace ui::desktop {

// Pixels per dialog unit: a quarter of the average character width across, an eighth of
// the line height down.
struct DialogUnits {
    double perX = 1.5;
    double perY = 1.625;
    QRect ToPixels(int x, int y, int width, int height) const;
    QSize ToPixels(int width, int height) const;
};
DialogUnits UnitsOf(const QFont& font);

struct DialogCallbacks {
    std::function<void(uint32_t)> buttonPressed;
    // A list the user picked an entry in (even the one it showed), a check box clicked.
    std::function<void(uint32_t)> listChosen;
};

// Builds the template's controls as children of parent (which takes the dialog's size) and
// returns them by control id. A drop-down list keeps its closed height (the template's
// height includes the open list); a static text too wide for its place in this font grows
// to the left.
std::map<uint32_t, QWidget*> BuildControls(QWidget& parent, const DialogTemplate& dialog,
                                           const DialogCallbacks& callbacks);

// Left, right or centred static text.
bool IsText(ControlKind kind);

// The state of a list's or check box's widget as a result reports it (-1 for other widgets).
int ChoiceOf(const QWidget* widget);
// Sets a list's or check box's widget as a user's pick would, with the same signals.
void Choose(QWidget* widget, int choice);

// The object name of a control's widget: the name every back-end lists it by.
QString ObjectName(const DialogControl& control, size_t row);

}  // namespace ui::desktop
