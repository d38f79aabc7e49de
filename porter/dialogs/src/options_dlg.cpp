// The Options dialog: dialog 134 with the ports, paths, TEL applications and the Load check
// boxes, and its OK rules.
#include "dialogs/options_dlg.hpp"

#include <cstdlib>

namespace porter {
namespace {

// A string of the table, or the program's literal when the table's is empty.
std::string StringOr(CPorterUi& ui, uint32_t id, const char* literal) {
    std::string text = ui.String(id);
    return text.empty() ? literal : text;
}

// Each check box with the name scripts use and the member of LoadChoices it shows.
struct LoadBox {
    uint32_t id;
    const char* name;
    bool LoadChoices::*value;
};
constexpr LoadBox kLoadBoxes[] = {
    {kIdcSnapshot, "snapshot", &LoadChoices::snapshot},
    {kIdcVerify, "verify", &LoadChoices::verify},
    {kIdcUpdate, "update", &LoadChoices::update},
    {kIdcBatchPut, "batch", &LoadChoices::batchPut},
};

}  // namespace

ui::DialogTemplate COptionsDlg::BuildDialog(const PortOptions& current, ui::WindowId owner) const {
    ui::DialogTemplate dialog = ui_.Resources().Template(kDialogOptions);
    dialog.name = "options";
    dialog.owner = owner;

    ui::DialogControl& port = *dialog.Find(kIdcPortList);
    port.name = "port";
    port.reportsChange = true;
    std::string format = StringOr(ui_, kIdsPortNameFormat, "COM%1d");
    for (int number = 1; number <= kPortCount; ++number) {
        if (!available_[static_cast<size_t>(number - 1)]) continue;
        if (number == current.port) port.selected = static_cast<int>(port.entries.size());
        port.entries.push_back(FormatNumber(format, number));
    }
    if (port.selected < 0 && !port.entries.empty()) port.selected = 0;

    ui::DialogControl& path = *dialog.Find(kIdcPathList);
    path.name = "path";
    path.visible = infraredOffered_;
    dialog.Find(kIdcPathLabel)->visible = infraredOffered_;
    if (infraredOffered_) {
        path.entries = {StringOr(ui_, kIdsDockingStation, "Docking Station"),
                        StringOr(ui_, kIdsInfrared, "Infrared (IrDA)")};
        path.selected = current.mode == 0 || current.mode == 1 ? current.mode : -1;
    }

    // A language library's table may lack the button; then there is nothing to press.
    if (ui::DialogControl* doctor = dialog.Find(kIdcDoctor)) doctor->name = "doctor";

    ui::DialogControl& tel = *dialog.Find(kIdcTelList);
    tel.name = "tel";
    std::string telText = StringOr(ui_, kIdsTel, "TEL");
    tel.entries = {telText + "1", telText + "2", telText + "3"};
    tel.selected = current.telIndex;

    for (const LoadBox& box : kLoadBoxes) {
        ui::DialogControl& control = *dialog.Find(box.id);
        control.name = box.name;
        control.selected = load.*box.value ? 1 : 0;
    }
    return dialog;
}

PortOptions COptionsDlg::Apply(const PortOptions& current, const ui::DialogTemplate& dialog,
                               const ui::DialogResult& result) const {
    PortOptions options = current;
    const ui::DialogControl* portList = dialog.Find(kIdcPortList);
    int port = result.Selected(kIdcPortList);
    if (portList != nullptr && result.ChangedByUser(kIdcPortList) && port >= 0 &&
        port < static_cast<int>(portList->entries.size())) {
        const std::string& text = portList->entries[static_cast<size_t>(port)];
        options.port = text.size() > 3 ? std::atoi(text.c_str() + 3) : 0;
    }
    if (int tel = result.Selected(kIdcTelList); tel >= 0) options.telIndex = tel;
    // Without infrared on offer, or with no path chosen, the docking station.
    int path = result.Selected(kIdcPathList);
    options.mode = infraredOffered_ && path >= 0 ? path : 0;
    return options;
}

LoadChoices COptionsDlg::ApplyLoad(const ui::DialogTemplate& dialog, const ui::DialogResult& result) const {
    LoadChoices choices = load;
    for (const LoadBox& box : kLoadBoxes)
        if (dialog.Find(box.id) != nullptr) choices.*box.value = result.Checked(box.id);
    return choices;
}

bool COptionsDlg::DoModal(PortOptions& options, ui::WindowId owner) {
    PortOptions chosen = options;
    const LoadChoices before = load;
    for (;;) {
        ui::DialogTemplate dialog = BuildDialog(chosen, owner);
        ui::DialogResult result = ui_.Ui().RunDialog(dialog);
        if (result.Cancelled(dialog)) {
            load = before;
            return false;
        }
        chosen = Apply(chosen, dialog, result);
        load = ApplyLoad(dialog, result);  // kept when the doctor's report reopens the dialog
        if (result.button != kIdcDoctor) break;
        if (doctor_) ui_.MessageText(doctor_(chosen.port), ui::Icon::Information, owner, ui_.MessageCaption());
    }
    options = chosen;
    return true;
}

}  // namespace porter
