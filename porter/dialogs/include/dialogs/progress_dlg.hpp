#pragma once
// The progress dialog of a Load: status text, bar or byte count, and the Cancel flag.
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/porter_ui.hpp"

namespace porter {

// The progress dialog (dialog 103) of one Load.
class CProgressDlg {
public:
    enum Mode { kStatusOnly = 0, kBar = 1, kByteCount = 2 };

    explicit CProgressDlg(CPorterUi& ui) : ui_(ui) {}
    ~CProgressDlg() { Destroy(); }
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // With showNow: disables the main window and opens the dialog with the caption, owned by
    // the given window. While it exists it owns the program's message boxes.
    void Create(const std::string& caption, ui::WindowId owner, bool showNow = true);
    // Enables the main window again and closes the dialog (when it was created).
    void Destroy();
    bool Created() const { return view_ != nullptr; }
    ui::WindowId Id() const { return view_ ? view_->Id() : nullptr; }

    // Mode, status text from the string table and, in bar mode, a new bar (0..100 at 0) with
    // this total (0 counts as 1).
    void SetStatus(Mode mode, uint32_t stringId, uint32_t total = 0);
    // A new total for the bar (0 counts as 1), value and last position back to 0.
    void SetTotal(uint32_t total);
    // Bar mode: moves the bar when the integer percentage changes (and pumps the messages).
    // Byte-count mode: "%d KBytes received !" with the value. Status mode: nothing.
    void Step(uint32_t value);
    // Step without pumping the messages, for callers that run inside the message loop.
    void ShowPosition(uint32_t value);
    // Pumps the messages, then answers whether Cancel was pressed. The flag stays set until
    // ResetCancel.
    bool Cancelled();
    bool CancelFlag() const { return view_ && view_->CancelPressed(); }
    void ResetCancel();
    // Back in front of the other windows (after another program's window covered it).
    void BringToFront();

    Mode CurrentMode() const { return mode_; }
    uint32_t Total() const { return total_; }
    int LastPosition() const { return lastPosition_; }

private:
    CPorterUi& ui_;
    std::unique_ptr<ui::ProgressView> view_;
    Mode mode_ = kStatusOnly;
    uint32_t total_ = 1;
    uint32_t value_ = 0;
    int lastPosition_ = 0;
};

}  // namespace porter
