#pragma once
// Finding and checking the desktop back-end's windows in tests (offscreen platform).
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "dialog_widgets.hpp"
#include "ui/dialog.hpp"

namespace desktop_test {

// A top-level window by object name.
inline QWidget* Window(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible()) return window;
    return nullptr;
}
template <typename W>
W* Control(QWidget* window, uint32_t id) {
    return window->findChild<W*>(QStringLiteral("control-%1").arg(id));
}
// Every control of the window where its template puts it (a drop-down list keeps its
// closed height; a static text may have grown to the left to fit its text).
inline void ExpectLaidOut(QWidget* window, const ui::DialogTemplate& dialog) {
    ASSERT_NE(window, nullptr);
    ui::desktop::DialogUnits units = ui::desktop::UnitsOf(window->font());
    EXPECT_EQ(window->size(), units.ToPixels(dialog.width, dialog.height));
    for (size_t row = 0; row < dialog.controls.size(); ++row) {
        const ui::DialogControl& control = dialog.controls[row];
        QWidget* widget = window->findChild<QWidget*>(ui::desktop::ObjectName(control, row));
        ASSERT_NE(widget, nullptr) << row;
        QRect expected = units.ToPixels(control.x, control.y, control.width, control.height);
        if (ui::IsDropDown(control.kind)) expected.setHeight(widget->height());
        QRect actual = widget->geometry();
        if (ui::desktop::IsText(control.kind) && actual.left() < expected.left()) {
            EXPECT_GE(actual.left(), 0) << row;
            EXPECT_LE(widget->sizeHint().width(), actual.width()) << row << " grew only as far as its text";
            actual.setLeft(expected.left());
        }
        EXPECT_EQ(actual, expected) << row << " " << control.text;
        EXPECT_EQ(widget->isVisibleTo(window), control.visible) << row;
    }
}

}  // namespace desktop_test
