// The progress dialog of a Load: status line, bar or byte count, and Cancel.
#include "dialogs/progress_dlg.hpp"

#include <cstdio>

namespace porter {

void CProgressDlg::Create(const std::string& caption, ui::WindowId owner, bool showNow) {
    if (!showNow || view_) return;
    if (ui::MainForm* main = ui_.MainForm()) main->SetEnabled(false);
    // Dialog 103 for a back-end that draws windows: the status line and the bar share a
    // place, the Cancel button; the byte count shows on the status line.
    ui::DialogTemplate layout = ui_.Resources().Template(kDialogProgress);
    layout.Find(kIdcProgressStatus)->name = "status";
    layout.Find(kIdcProgressBar)->name = "bar";
    layout.Find(ui::kIdCancel)->name = "cancel";
    view_ = ui_.Ui().OpenProgress({caption, true, owner, layout});
    ui_.SetWindowTitle(view_->Id(), caption);
    ui_.SetProgressWindow(view_->Id());
}

void CProgressDlg::Destroy() {
    if (!view_) return;
    ui_.ForgetWindow(view_->Id());
    if (ui::MainForm* main = ui_.MainForm()) main->SetEnabled(true);
    view_.reset();
}

void CProgressDlg::SetStatus(Mode mode, uint32_t stringId, uint32_t total) {
    mode_ = mode;
    if (view_) view_->SetStatus(ui_.String(stringId));
    if (mode == kBar) {
        if (view_) view_->SetPercent(0);
        SetTotal(total);
    }
}

void CProgressDlg::SetTotal(uint32_t total) {
    total_ = total == 0 ? 1 : total;
    value_ = 0;
    lastPosition_ = 0;
}

void CProgressDlg::Step(uint32_t value) {
    const int before = lastPosition_;
    ShowPosition(value);
    if (mode_ == kBar && lastPosition_ != before) ui_.PumpMessages();
}

void CProgressDlg::ShowPosition(uint32_t value) {
    value_ = value;
    if (mode_ == kBar) {
        int position = static_cast<int>(static_cast<double>(value) / static_cast<double>(total_) * 100.0);
        if (position != lastPosition_) {
            lastPosition_ = position;
            if (view_) view_->SetPercent(position);
        }
    } else if (mode_ == kByteCount) {
        char text[64];
        std::snprintf(text, sizeof text, "%d KBytes received !", static_cast<int>(value));
        if (view_) view_->SetDetail(text);
    }
}

bool CProgressDlg::Cancelled() {
    ui_.PumpMessages();
    return CancelFlag();
}

void CProgressDlg::ResetCancel() {
    if (view_) view_->ClearCancel();
}

void CProgressDlg::BringToFront() {
    if (view_) view_->BringToFront();
}

}  // namespace porter
