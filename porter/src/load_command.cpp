// The Load command after the port test: identification, the transfer over the link found
// (the RV download, or the JEX link on the port identification left open) and its outcome.
#include "porter/load_command.hpp"

#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "jex/jex_load.hpp"
#include "jex/jex_port.hpp"
#include "porter/rv_download.hpp"
#include "porter/settings.hpp"
#include "qdt/qdt_file.hpp"

namespace porter {
namespace {

int LoadOverJex(const LoadRequest& request, jex::CJexPort& port, LoadOutcome& outcome) {
    const std::string& typeText = request.file.TypeText();
    const jex::JexLoadRequest jexRequest{typeText == "BASIC" || typeText == "MY PROGRAMS", typeText == "USERFILE",
                                         request.destinationText, request.categoryText};
    const int result = jex::RunJexLoad(port, request.file, request.ui, jexRequest, &outcome.sameFile);
    port.Close();
    return result;
}

}  // namespace

LoadOutcome RunLoadCommand(const LoadRequest& request) {
    LoadOutcome outcome;
    const ScopedMessageLog log(request.ui, outcome.messages);
    const PorterSettings& settings = request.settings;
    jex::CJexPort jexPort(request.ui);
    jexPort.AttachProgress(&request.progress);
    jexPort.SetInfraredWaits(settings.dmIrdaOkTimeoutMinutes, settings.gxIrdaErrorTimeoutMinutes);

    const IdentifyRequest identify{request.port,          request.mode,         request.firstLinkType,
                                   settings.jexTimeoutMs, settings.rvTimeoutMs, &jexPort};
    outcome.linkType = IdentifyLinkType(identify, request.progress);
    if (outcome.linkType == kLinkNone) {
        if (!request.progress.CancelFlag()) request.ui.Report(kIdsCouldNotConnect);
        return outcome;
    }
    // The transfer paths close their ports themselves.
    outcome.result = outcome.linkType == kLinkRv ? RunRvDownload(request, outcome.recordsSent, outcome.summary)
                                                 : LoadOverJex(request, jexPort, outcome);
    return outcome;
}

}  // namespace porter
