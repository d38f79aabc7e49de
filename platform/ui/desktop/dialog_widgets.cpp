// One Qt widget per template control, placed in pixels converted from dialog units.
#include "dialog_widgets.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "organizer_picture.hpp"

namespace ui::desktop {
namespace {

// The sample the average character width is measured on.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Builds a static text as a plain-text label, so markup-like characters in the template text are
// shown as they are. The label is always top-aligned, with the horizontal alignment taken from the
// control's kind.
QLabel* MakeLabel(QWidget& parent, const DialogControl& control) {
    auto* label = new QLabel(QString::fromStdString(control.text), &parent);
    label->setTextFormat(Qt::PlainText);
    // RightText aligns right and CentredText centres; every other kind, LeftText included, falls
    // to left alignment.
    Qt::Alignment across = control.kind == ControlKind::RightText     ? Qt::AlignRight
                           : control.kind == ControlKind::CentredText ? Qt::AlignHCenter
                                                                      : Qt::AlignLeft;
    label->setAlignment(across | Qt::AlignTop);
    return label;
}

// Creates the one widget a control's kind calls for, parented to parent so the parent owns it.
// Buttons, drop-down lists, list boxes and check boxes report back through the callbacks copied
// into their connections, and each connection does nothing while its callback is empty.
QWidget* MakeControl(QWidget& parent, const DialogControl& control, const DialogCallbacks& callbacks) {
    switch (control.kind) {
        case ControlKind::DefaultButton:
        case ControlKind::Button: {
            auto* button = new QPushButton(QString::fromStdString(control.text), &parent);
            // Only DefaultButton answers Enter. Auto-default is off, so a focused ordinary button
            // does not take over as the default.
            button->setDefault(control.kind == ControlKind::DefaultButton);
            button->setAutoDefault(false);
            // The id is copied into the connection so a later click does not read the template's
            // control.
            const uint32_t id = control.id;
            QObject::connect(button, &QPushButton::clicked, [id, pressed = callbacks.buttonPressed] {
                if (pressed) pressed(id);
            });
            return button;
        }
        case ControlKind::LeftText:
        case ControlKind::RightText:
        case ControlKind::CentredText:
            return MakeLabel(parent, control);
        case ControlKind::Frame: {
            auto* frame = new QFrame(&parent);
            frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
            return frame;
        }
        case ControlKind::Line: {
            auto* line = new QFrame(&parent);
            line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            return line;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(QString::fromStdString(control.text), &parent);
        case ControlKind::Edit: {
            auto* edit = new QPlainTextEdit(QString::fromStdString(control.text), &parent);
            edit->setReadOnly(true);
            return edit;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(&parent);
            // A 0 to 100 bar that starts empty and shows no percentage text;
            // ProgressWatch::Percent reports values on the same scale.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::DropDownList:
        case ControlKind::SortedDropDownList: {
            auto* list = new QComboBox(&parent);
            for (const std::string& entry : control.entries) list->addItem(QString::fromStdString(entry));
            // An out-of-range selection shows no entry. For example, with 3 entries and selected 5
            // the index becomes -1.
            list->setCurrentIndex(control.selected < static_cast<int>(control.entries.size()) ? control.selected : -1);
            const uint32_t id = control.id;
            // activated is emitted for a user's pick, even of the entry already shown, but not for
            // setCurrentIndex; Choose therefore emits it itself.
            QObject::connect(list, &QComboBox::activated, [id, chosen = callbacks.listChosen](int) {
                if (chosen) chosen(id);
            });
            return list;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(&parent);
            for (const std::string& entry : control.entries) list->addItem(QString::fromStdString(entry));
            list->setCurrentRow(control.selected < static_cast<int>(control.entries.size()) ? control.selected : -1);
            // Connected after the first selection: only the user's moves count.
            const uint32_t id = control.id;
            // Unlike the combo box's signal, currentRowChanged also fires for setCurrentRow, but
            // only when the row actually changes, so picking the current row again is not
            // reported.
            QObject::connect(list, &QListWidget::currentRowChanged, [id, chosen = callbacks.listChosen](int) {
                if (chosen) chosen(id);
            });
            return list;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(QString::fromStdString(control.text), &parent);
            // Only a selected value of exactly 1 starts the box checked.
            box->setChecked(control.selected == 1);
            const uint32_t id = control.id;
            // clicked fires for a user's click and for click(), not for setChecked, so the initial
            // state above is never reported.
            QObject::connect(box, &QCheckBox::clicked, [id, chosen = callbacks.listChosen](bool) {
                if (chosen) chosen(id);
            });
            return box;
        }
        case ControlKind::Picture:
            // OrganizerPicture draws only when the picture name is "organizer" and stays blank for
            // any other name.
            return new OrganizerPicture(QString::fromStdString(control.picture), &parent);
    }
    // Reached only for a kind the switch does not list; BuildControls skips such controls.
    return nullptr;
}

}  // namespace

bool IsText(ControlKind kind) {
    return kind == ControlKind::LeftText || kind == ControlKind::RightText || kind == ControlKind::CentredText;
}

// Each of the four values is scaled and rounded on its own. For example, with perX 1.5, x 7 gives
// 10.5, which rounds to 11, and width 3 gives 4.5, which rounds to 5, so the right edge is 16.
QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    return {static_cast<int>(std::lround(x * perX)), static_cast<int>(std::lround(y * perY)),
            static_cast<int>(std::lround(width * perX)), static_cast<int>(std::lround(height * perY))};
}

QSize DialogUnits::ToPixels(int width, int height) const {
    return ToPixels(0, 0, width, height).size();
}

// The 52 letters of kAlphabet are measured together and divided by 52 to get the average width.
// For example, an advance of 364 px gives 7 px, so perX is 1.75, and a height of 16 px gives a
// perY of 2.0.
DialogUnits UnitsOf(const QFont& font) {
    QFontMetricsF metrics(font);
    const double averageWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / 52.0;
    return {averageWidth / 4.0, metrics.height() / 8.0};
}

// Must give the same names the script driver looks widgets up by, since it finds them through
// findChild.
QString ObjectName(const DialogControl& control, size_t row) {
    return QString::fromStdString(ui::ControlName(control, row));
}

std::map<uint32_t, QWidget*> BuildControls(QWidget& parent, const DialogTemplate& dialog,
                                           const DialogCallbacks& callbacks) {
    // Units come from the parent's font, so a larger font scales the whole dialog, its own size
    // included.
    const DialogUnits units = UnitsOf(parent.font());
    parent.setFixedSize(units.ToPixels(dialog.width, dialog.height));
    std::map<uint32_t, QWidget*> byId;
    for (size_t row = 0; row < dialog.controls.size(); ++row) {
        const DialogControl& control = dialog.controls[row];
        // Controls are created in template order, so a later control is stacked above an earlier
        // sibling it overlaps.
        QWidget* widget = MakeControl(parent, control, callbacks);
        // A control without a widget gets no name, no geometry and no entry in the returned map.
        if (widget == nullptr) continue;
        widget->setObjectName(ObjectName(control, row));
        QRect place = units.ToPixels(control.x, control.y, control.width, control.height);
        if (IsDropDown(control.kind)) place.setHeight(widget->sizeHint().height());
        // A text wider in this font than in the one it was laid out for grows to the left,
        // where labels have their free space, keeping its right edge beside its field.
        if (IsText(control.kind) && !control.text.empty()) {
            // Moving only the left edge widens the text while its right edge stays put. For
            // example, a place with left 40 and width 50 and a hint of 62 gives missing 12, so
            // left becomes 28 and the width 62. With left 5 the edge stops at 0, leaving the text
            // 7 px short.
            const int missing = widget->sizeHint().width() - place.width();
            if (missing > 0) place.setLeft(std::max(0, place.left() - missing));
        }
        widget->setGeometry(place);
        // Hidden controls are still built and mapped, so they can be looked up and shown later.
        widget->setVisible(control.visible);
        // Id 0 never enters the map. When ids repeat, the first control built keeps the entry.
        if (control.id != 0 && byId.count(control.id) == 0) byId[control.id] = widget;
    }
    return byId;
}

// The -1 returned here cannot be told apart from a list with no current entry.
int ChoiceOf(const QWidget* widget) {
    if (const auto* list = qobject_cast<const QComboBox*>(widget)) return list->currentIndex();
    if (const auto* list = qobject_cast<const QListWidget*>(widget)) return list->currentRow();
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) return box->isChecked() ? 1 : 0;
    return -1;
}

// Each branch ends in the signal a user's pick would give, so the callbacks hear of the change.
void Choose(QWidget* widget, int choice) {
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
        list->setCurrentIndex(choice);
        // Reports the index the box holds after the change, which may differ from choice when
        // choice is out of range.
        emit list->activated(list->currentIndex());
    } else if (auto* rows = qobject_cast<QListWidget*>(widget)) {
        // setCurrentRow emits currentRowChanged by itself, but only when the row changes.
        rows->setCurrentRow(choice);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // A click toggles: only when the box does not show the wanted state yet.
        if (box->isChecked() != (choice == 1)) box->click();
    }
}

}  // namespace ui::desktop
