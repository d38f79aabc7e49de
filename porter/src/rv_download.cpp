// The view's side of an RV download: the thread, the progress bar, Cancel and the result.
#include "porter/rv_download.hpp"

#include <memory>

#include "dialogs/progress_dlg.hpp"
#include "porter/view.hpp"
#include "rv/rv_comm_thread.hpp"

namespace porter {
namespace {

// The other "not compatible" result a thread may leave, besides the wrong model.
constexpr int kResultNotCompatible = -3;

constexpr std::int16_t kContactApplications[] = {KSC_APP_CONTACTS, KSC_APP_CONTACTS_2, KSC_APP_CONTACTS_3};

int ReportNoConverter(CSENDADINView& view) {
    const int type = view.QdtFile()->TypeCode();
    view.Ui().Report(type == kTypeUserFile   ? kIdsUserFileNotSupported
                     : type == kTypePrograms ? kIdsProgramsNotSupported
                                             : kIdsTypeNotSupported);
    return kLoadFailed;
}

// One look at the thread: a Cancel passed on, or the bar moved on. Looking at Cancel pumps
// the messages, which is where a Cancel arrives.
void LookAtThread(CRVCommThread& thread, CProgressDlg& progress, bool& cancelled) {
    if (progress.Cancelled()) {
        progress.ResetCancel();
        cancelled = true;
    }
    // Repeated at every look: a break reaches only a link call that is running.
    if (cancelled)
        thread.BreakTransfer();
    else
        progress.ShowPosition(thread.RecordsSent());
}

bool IsContacts(const CQdtToRv& converter) {
    const auto& fields = converter.ApplicationFields();
    return fields.size() > 1 && !fields[1].empty() && fields[1][0] == 'A';
}

}  // namespace

int RunRvDownload(LoadContext& context) {
    CSENDADINView& view = context.view;
    CQdtToRv* converter = view.Converter();
    if (converter == nullptr) return ReportNoConverter(view);
    if (IsContacts(*converter)) {
        const int tel = view.Options().telIndex;
        converter->SetTargetApplicationCode(kContactApplications[tel >= 0 && tel <= 2 ? tel : 0]);
    }

    ui::Ui& ui = view.Ui().Ui();
    auto thread = std::make_unique<CRVCommThread>(view.Shared().lock);
    thread->SetPortNumber(context.port);
    thread->SetConverter(converter);
    // The thread's last act wakes the wait below at once.
    thread->SetOnExit([&ui] { ui.Post([] {}); });
    context.progress.SetStatus(CProgressDlg::kBar, kIdsDownload, static_cast<uint32_t>(converter->DataLineCount()));
    thread->Start();

    bool cancelled = false;
    {
        std::unique_ptr<ui::Timer> poll = ui.StartTimer(kRvDownload.threadLookMs, [&] {
            if (thread->Running()) LookAtThread(*thread, context.progress, cancelled);
        });
        ui.RunUntil([&] { return !thread->Running(); });
    }
    thread->Join();
    if (!cancelled) context.progress.ShowPosition(thread->RecordsSent());  // where the bar ends

    const int result = thread->Result();
    if (result == 1) return kLoadDone;
    if (result == CQdtToRv::kInvalidDate) {
        view.Ui().Report(kIdsUnsupportedFormat);
    } else if (result == CRVCommThread::kResultWrongModel || result == kResultNotCompatible) {
        view.Ui().Report(kIdsNotCompatible);
    } else if (result == CRVCommThread::kResultCallFailed) {
        if (thread->LastError() == KSC_ERR_REFUSED) return kLoadRefused;  // the organizer's memory is full
        if (!cancelled) view.Ui().Report(kIdsComPortError);
    }
    return kLoadFailed;
}

}  // namespace porter
