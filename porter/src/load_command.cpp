// "&Load" after the port test: progress dialog, identification, the transfer over the link
// found, the final message, and the write-back of a success.
#include "porter/load_command.hpp"

#include "jex/jex_port.hpp"
#include "porter/identify.hpp"
#include "porter/jex_load.hpp"
#include "dialogs/progress_dlg.hpp"
#include "porter/rv_download.hpp"
#include "porter/view.hpp"

namespace porter {
namespace {

int Transfer(int linkType, LoadContext& context) {
    return linkType == kLinkRv ? RunRvDownload(context) : RunJexLoad(context);
}

}  // namespace

void RunLoadCommand(CSENDADINView& view) {
    CPorterUi& ui = view.Ui();
    CQdtFile& file = *view.QdtFile();
    const std::string& typeText = file.TypeText();

    CProgressDlg progress(ui);
    progress.Create(ui.MessageCaption(), ui.MainWindow());
    const PorterSettings& settings = view.Settings();
    jex::CJexPort jexPort(ui);
    jexPort.AttachProgress(&progress);
    jexPort.SetInfraredWaits(settings.dmIrdaOkTimeoutMinutes, settings.gxIrdaErrorTimeoutMinutes);
    LoadContext context{
        view,   progress, view.Options().port, typeText == "BASIC" || typeText == "MY PROGRAMS", typeText == "USERFILE",
        jexPort};

    IdentifyRequest request{context.port,          view.Options().mode,  view.SavedLinkType(),
                            settings.jexTimeoutMs, settings.rvTimeoutMs, &jexPort};
    const int linkType = IdentifyLinkType(request, progress);
    if (linkType == kLinkNone) {
        if (!progress.CancelFlag()) ui.Report(kIdsCouldNotConnect);
        progress.Destroy();
        return;
    }

    const int result = Transfer(linkType, context);

    // The transfer paths close their ports themselves; the dialog goes before the final
    // message so that the main window owns it.
    progress.Destroy();
    if (!view.Shared().sameFile) {
        if (result == kLoadRefused) {
            ui.Report(kIdsOutOfMemory);
        } else if (result == kLoadDone) {
            ui.Report(kIdsDownloadComplete, ui::Icon::Information);
            view.DownloadSucceeded(linkType);
        }
    }
    // A second Load starts again from the data section as read.
    file.ReleaseConvertedBuffer();
}

}  // namespace porter
