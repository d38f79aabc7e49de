#pragma once
// The picture beside the downloader's form: an organizer drawn with vector shapes (our own
// art, scaled to the control's size).
#include <QWidget>

namespace ui::desktop {

class OrganizerPicture final : public QWidget {
public:
    // kind: the template's picture name ("organizer"); any other name draws nothing.
    OrganizerPicture(QString kind, QWidget* parent) : QWidget(parent), kind_(std::move(kind)) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString kind_;
};

}  // namespace ui::desktop
