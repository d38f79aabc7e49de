#pragma once
// The snapshot list: the snapshots taken before Loads, one line each, and the one to restore.
#include <optional>
#include <string>
#include <vector>

#include "dialogs/porter_ui.hpp"

namespace porter {

// The snapshot list (dialog 136).
class CSnapshotsDlg {
public:
    explicit CSnapshotsDlg(CPorterUi& ui) : ui_(ui) {}

    std::vector<std::string> lines;  // one per snapshot, newest first

    ui::DialogTemplate BuildDialog(ui::WindowId owner) const;
    // The line chosen with Restore; nothing on Close or when no line was chosen.
    std::optional<size_t> DoModal(ui::WindowId owner);

private:
    CPorterUi& ui_;
};

}  // namespace porter
