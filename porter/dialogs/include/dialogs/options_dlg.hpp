#pragma once
// The Options dialog: COM port, path (docking station or infrared), TEL application, and how
// Loads into RV organizers go.
#include <array>
#include <functional>
#include <string>

#include "dialogs/porter_ui.hpp"

namespace porter {

inline constexpr int kPortCount = 9;

// The check boxes of Loads into RV organizers ("Load" and "Link" in the settings file).
struct LoadChoices {
    bool snapshot = true;
    bool verify = false;
    bool update = false;
    bool batchPut = false;

    bool operator==(const LoadChoices&) const = default;
};

struct PortOptions {
    int port = -1;  // current port number, 1..9 or -1
    int mode = 0;   // 0 docking station, 1 infrared
    int telIndex = 0;
};

// The Options dialog (dialog 134) and its OK rules.
class COptionsDlg {
public:
    COptionsDlg(CPorterUi& ui, const std::array<bool, kPortCount>& available, bool infraredOffered)
        : ui_(ui), available_(available), infraredOffered_(infraredOffered) {}

    // The check boxes as the dialog opens; after OK, as the user left them.
    LoadChoices load;

    // The dialog as it opens on the current options.
    ui::DialogTemplate BuildDialog(const PortOptions& current, ui::WindowId owner) const;
    // The options after OK with this result. The port number comes from the chosen entry's
    // text after its first three characters, and only when the user changed the selection;
    // the path only when infrared is offered (otherwise mode 0).
    PortOptions Apply(const PortOptions& current, const ui::DialogTemplate& dialog,
                      const ui::DialogResult& result) const;
    // The check boxes after OK with this result.
    LoadChoices ApplyLoad(const ui::DialogTemplate& dialog, const ui::DialogResult& result) const;

    // What "&Doctor..." shows for a port (1..9, or -1 for the one a first Load would take);
    // without it the button does nothing but reopen the dialog.
    void SetDoctor(std::function<std::string(int port)> doctor) { doctor_ = std::move(doctor); }

    // Shows the dialog; true on OK (options and load updated), false on Cancel (unchanged). The doctor
    // button shows its report and reopens the dialog with the choices made so far.
    bool DoModal(PortOptions& options, ui::WindowId owner);

private:
    CPorterUi& ui_;
    std::array<bool, kPortCount> available_;
    bool infraredOffered_;
    std::function<std::string(int port)> doctor_;
};

}  // namespace porter
