// The snapshot list: dialog 136 with one line per snapshot, and the one chosen to restore.
#include "dialogs/snapshots_dlg.hpp"

namespace porter {

ui::DialogTemplate CSnapshotsDlg::BuildDialog(ui::WindowId owner) const {
    ui::DialogTemplate dialog = ui_.Resources().Template(kDialogSnapshots);
    dialog.name = "snapshots";
    dialog.owner = owner;
    dialog.Find(kIdcRestore)->name = "restore";
    ui::DialogControl& list = *dialog.Find(kIdcSnapshotList);
    list.entries = lines;
    list.selected = lines.empty() ? -1 : 0;
    return dialog;
}

std::optional<size_t> CSnapshotsDlg::DoModal(ui::WindowId owner) {
    ui::DialogTemplate dialog = BuildDialog(owner);
    ui::DialogResult result = ui_.Ui().RunDialog(dialog);
    const int chosen = result.Selected(kIdcSnapshotList);
    if (result.button != kIdcRestore || chosen < 0 || chosen >= static_cast<int>(lines.size())) return std::nullopt;
    return static_cast<size_t>(chosen);
}

}  // namespace porter
