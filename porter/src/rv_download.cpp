// The Load's side of an RV download: the thread, the progress bar, Cancel and the result.
#include "porter/rv_download.hpp"

#include <memory>
#include <string>
#include <vector>

#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "porter/settings.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "rv/rv_comm_thread.hpp"

namespace porter {
namespace {

// The other "not compatible" result a thread may leave, besides the wrong model.
constexpr int kResultNotCompatible = -3;

constexpr std::int16_t kContactApplications[] = {KSC_APP_CONTACTS, KSC_APP_CONTACTS_2, KSC_APP_CONTACTS_3};
// The differences a message lists before it only counts the rest.
constexpr size_t kDifferencesListed = 20;

int ReportNoConverter(const LoadRequest& request) {
    const int type = request.file.TypeCode();
    request.ui.Report(type == kTypeUserFile   ? kIdsUserFileNotSupported
                      : type == kTypePrograms ? kIdsProgramsNotSupported
                                              : kIdsTypeNotSupported);
    return kLoadFailed;
}

// The bar over the records sent, then over those checked under a status of its own.
void ShowStep(const rv::CRVCommThread& thread, CProgressDlg& progress, bool& checking) {
    if (!checking && thread.Checking()) {
        checking = true;
        progress.SetStatus(CProgressDlg::kBar, kIdsVerify, thread.RecordsSent());
    }
    progress.ShowPosition(checking ? thread.RecordsChecked() : thread.RecordsSent());
}

// One look at the thread: a Cancel passed on, or the bar moved on. Looking at Cancel pumps
// the messages, which is where a Cancel arrives.
void LookAtThread(rv::CRVCommThread& thread, CProgressDlg& progress, bool& cancelled, bool& checking) {
    if (progress.Cancelled()) {
        progress.ResetCancel();
        cancelled = true;
    }
    // Repeated at every look: a break reaches only a link call that is running.
    if (cancelled) {
        thread.BreakTransfer();
        return;
    }
    ShowStep(thread, progress, checking);
}

// Every difference on a line of its own, up to a screenful.
std::string DifferenceList(const std::vector<std::string>& differences) {
    std::string text;
    for (size_t i = 0; i < differences.size() && i < kDifferencesListed; ++i) text += (i ? "\n" : "") + differences[i];
    if (differences.size() > kDifferencesListed)
        text += "\nand " + std::to_string(differences.size() - kDifferencesListed) + " more";
    return text;
}

bool IsContacts(const qdt::CQdtToRv& converter) {
    const auto& fields = converter.ApplicationFields();
    return fields.size() > 1 && !fields[1].empty() && fields[1][0] == 'A';
}

}  // namespace

int RunRvDownload(const LoadRequest& request, uint32_t& recordsSent) {
    qdt::CQdtToRv* converter = request.converter;
    if (converter == nullptr) return ReportNoConverter(request);
    if (IsContacts(*converter)) {
        const int tel = request.telIndex;
        converter->SetTargetApplicationCode(kContactApplications[tel >= 0 && tel <= 2 ? tel : 0]);
    }

    ui::Ui& ui = request.ui.Ui();
    CProgressDlg& progress = request.progress;
    auto thread = std::make_unique<rv::CRVCommThread>(request.lock);
    thread->SetPortNumber(request.port);
    thread->SetConverter(converter);
    thread->SetVerify(request.settings.verify);
    thread->SetBatchSize(request.settings.batchPut ? static_cast<size_t>(request.settings.batchSize) : 1);
    // The thread's last act wakes the wait below at once.
    thread->SetOnExit([&ui] { ui.Post([] {}); });
    progress.SetStatus(CProgressDlg::kBar, kIdsDownload, static_cast<uint32_t>(converter->DataLineCount()));
    thread->Start();

    bool cancelled = false;
    bool checking = false;
    {
        std::unique_ptr<ui::Timer> poll = ui.StartTimer(kRvDownload.threadLookMs, [&] {
            if (thread->Running()) LookAtThread(*thread, progress, cancelled, checking);
        });
        ui.RunUntil([&] { return !thread->Running(); });
    }
    thread->Join();
    recordsSent = thread->RecordsSent();
    if (!cancelled) ShowStep(*thread, progress, checking);  // where the bar ends, also after a short check

    const int result = thread->Result();
    if (result == 1) return kLoadDone;
    if (result == rv::CRVCommThread::kResultNotAsSent) {
        request.ui.ReportWithReason(kIdsNotAsSent, "", DifferenceList(thread->Differences()));
    } else if (result == qdt::CQdtToRv::kInvalidDate) {
        request.ui.Report(kIdsUnsupportedFormat);
    } else if (result == rv::CRVCommThread::kResultWrongModel || result == kResultNotCompatible) {
        request.ui.Report(kIdsNotCompatible);
    } else if (result == rv::CRVCommThread::kResultCallFailed) {
        if (thread->LastError() == KSC_ERR_REFUSED) return kLoadRefused;  // the organizer's memory is full
        if (!cancelled) request.ui.Report(kIdsComPortError);
    }
    return kLoadFailed;
}

}  // namespace porter
