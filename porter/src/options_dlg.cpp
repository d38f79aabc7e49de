/*
 * Turns the current port options into a request for the options dialog, then folds the dialog's
 * answer back into the options. DoModal builds the request, shows it, and applies the answer
 * against that same request. This order matters because Apply reads the chosen port back from the
 * request's entry texts by index. When the dialog returns no answer, the options are left
 * untouched.
 */
#include "porter/options_dlg.hpp"

#include <cstdlib>

namespace porter {
namespace {

// A string of the table, or the program's literal when the table's is empty.
std::string StringOr(CPorterUi& ui, uint32_t id, const char* literal) {
    std::string text = ui.String(id);
    return text.empty() ? literal : text;
}

// Row numbers of dialog 134's table.
enum OptionsRow { kRowOk = 0, kRowCancel = 1, kRowGroup = 2, kRowPortLabel = 3, kRowPathLabel = 5,
                  kRowNote1 = 7, kRowNote2 = 8, kRowTelGroup = 10, kRowTelLabel = 11 };

}  // namespace

ui::OptionsDialogRequest COptionsDlg::BuildRequest(const PortOptions& current, ui::WindowId owner) const {
    CResources& texts = ui_.Resources();
    // Index -1 of the dialog's table is read as the caption.
    auto row = [&](int index) { return texts.DialogText(kDialogOptions, index); };
    ui::OptionsDialogRequest request;
    request.caption = row(-1);
    request.communicationsGroup = row(kRowGroup);
    request.notes = {row(kRowNote1), row(kRowNote2)};
    request.telGroup = row(kRowTelGroup);
    request.okText = row(kRowOk);
    request.cancelText = row(kRowCancel);
    request.owner = owner;

    std::string format = StringOr(ui_, kIdsPortNameFormat, "COM%1d");
    request.port.label = row(kRowPortLabel);
    request.port.selected = -1;
    // Only available ports are listed, so an entry's index is not its port number. With ports 2
    // and 5 available and current port 5, the entries are COM2 and COM5 and the selection is 1.
    for (int port = 1; port <= kPortCount; ++port) {
        if (!available_[static_cast<size_t>(port - 1)]) continue;
        if (port == current.port) request.port.selected = static_cast<int>(request.port.entries.size());
        request.port.entries.push_back(FormatNumber(format, port));
    }
    // A current port that is not listed falls back to the first entry. With no ports listed, the
    // selection stays at -1.
    if (request.port.selected < 0 && !request.port.entries.empty()) request.port.selected = 0;

    request.path.label = row(kRowPathLabel);
    request.path.visible = infraredOffered_;
    if (infraredOffered_) {
        request.path.entries = {StringOr(ui_, kIdsDockingStation, "Docking Station"),
                                StringOr(ui_, kIdsInfrared, "Infrared (IrDA)")};
        // A mode other than 0 or 1 leaves no path selected.
        request.path.selected = current.mode == 0 || current.mode == 1 ? current.mode : -1;
    }

    request.tel.label = row(kRowTelLabel);
    std::string tel = StringOr(ui_, kIdsTel, "TEL");
    request.tel.entries = {tel + "1", tel + "2", tel + "3"};
    request.tel.selected = current.telIndex;
    return request;
}

PortOptions COptionsDlg::Apply(const PortOptions& current, const ui::OptionsDialogRequest& request,
                               const ui::OptionsDialogAnswer& answer) const {
    PortOptions result = current;
    const auto& ports = request.port.entries;
    // The port is parsed from the entry text after its first three characters, so "COM12" gives
    // 12. A text of three characters or fewer gives 0, and the port is only touched when the user
    // changed it.
    if (answer.portChangedByUser && answer.port >= 0 && answer.port < static_cast<int>(ports.size())) {
        const std::string& text = ports[static_cast<size_t>(answer.port)];
        result.port = text.size() > 3 ? std::atoi(text.c_str() + 3) : 0;
    }
    // A negative tel answer keeps the current index.
    if (answer.tel >= 0) result.telIndex = answer.tel;
    // Without infrared on offer, or with no path chosen, the docking station.
    result.mode = infraredOffered_ && answer.path >= 0 ? answer.path : 0;
    return result;
}

bool COptionsDlg::DoModal(PortOptions& options, ui::WindowId owner) {
    ui::OptionsDialogRequest request = BuildRequest(options, owner);
    std::optional<ui::OptionsDialogAnswer> answer = ui_.Ui().ShowOptions(request);
    if (!answer) return false;
    options = Apply(options, request, *answer);
    return true;
}

}  // namespace porter
