#pragma once
// The category chooser: every category of the organizer's application is in use, the user
// picks an existing one.
#include <string>
#include <vector>

#include "dialogs/porter_ui.hpp"

namespace porter {

// The category chooser (dialog 135).
class CCategoryDlg {
public:
    explicit CCategoryDlg(CPorterUi& ui) : ui_(ui) {}

    std::string destination;
    std::string category;
    std::vector<std::string> names;
    int selected = -1;  // the entry selected at first; after OK the chosen one

    ui::DialogTemplate BuildDialog(ui::WindowId owner) const;
    // True on OK (selected holds the chosen entry, -1 when none), false on Cancel.
    bool DoModal(ui::WindowId owner);

private:
    CPorterUi& ui_;
};

}  // namespace porter
