// The Load's side of an RV download: the thread, the progress bar, Cancel and the result.
#include "porter/rv_download.hpp"

#include <memory>
#include <string>
#include <vector>

#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"
#include "loadstate/item_key.hpp"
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

// What the progress dialog shows: the snapshot's own status while it is taken, then the
// records, then those checked under a status of their own.
struct ShownStep {
    bool snapshot = false;
    bool checking = false;
    uint32_t records = 0;  // the bar's total for the records
};

void ShowStep(const rv::CRVCommThread& thread, CProgressDlg& progress, ShownStep& shown) {
    if (!shown.checking && thread.Checking()) {
        shown.checking = true;
        progress.SetStatus(CProgressDlg::kBar, kIdsVerify, thread.RecordsSent());
    }
    if (shown.checking) {
        progress.ShowPosition(thread.RecordsChecked());
        return;
    }
    const bool snapshot = thread.CurrentStep() == rv::CRVCommThread::kStepSnapshot;
    if (snapshot != shown.snapshot) {
        shown.snapshot = snapshot;
        progress.SetStatus(CProgressDlg::kBar, snapshot ? kIdsSnapshot : kIdsDownload, snapshot ? 100 : shown.records);
    }
    progress.ShowPosition(snapshot ? thread.SnapshotPercent() : thread.RecordsDone());
}

// One look at the thread: a Cancel passed on, or the bar moved on. Looking at Cancel pumps
// the messages, which is where a Cancel arrives.
void LookAtThread(rv::CRVCommThread& thread, CProgressDlg& progress, ShownStep& shown, bool& cancelled) {
    if (progress.Cancelled()) {
        progress.ResetCancel();
        cancelled = true;
    }
    // Repeated at every look: a break reaches only a link call that is running.
    if (cancelled) {
        thread.BreakTransfer();
        return;
    }
    ShowStep(thread, progress, shown);
}

// The source's item keys; an unusable file is reported and left aside (the records' own keys
// serve).
std::vector<std::string> ItemKeys(const LoadRequest& request, size_t dataLines) {
    if (request.itemKeysFile.empty()) return {};
    loadstate::ItemKeys keys = loadstate::ReadItemKeys(request.itemKeysFile, dataLines);
    if (!keys.problem.empty()) request.ui.ReportWithReason(kIdsItemKeysIgnored, "", keys.problem);
    return std::move(keys.keys);
}

rv::LoadOptions OptionsFor(const LoadRequest& request, size_t dataLines) {
    rv::LoadOptions options;
    options.snapshot = request.settings.snapshot;
    options.snapshotsKept = request.settings.snapshotsKept;
    options.update = request.settings.update;
    options.prune = request.settings.update && request.prune;
    options.itemKeys = ItemKeys(request, dataLines);
    return options;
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

int RunRvDownload(const LoadRequest& request, uint32_t& recordsSent, std::string& summary) {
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
    thread->SetLoadOptions(OptionsFor(request, converter->DataLineCount()));
    thread->SetVerify(request.settings.verify);
    thread->SetBatchSize(request.settings.batchPut ? static_cast<size_t>(request.settings.batchSize) : 1);
    // The thread's last act wakes the wait below at once.
    thread->SetOnExit([&ui] { ui.Post([] {}); });
    ShownStep shown;
    shown.records = static_cast<uint32_t>(converter->DataLineCount());
    progress.SetStatus(CProgressDlg::kBar, kIdsDownload, shown.records);
    thread->Start();

    bool cancelled = false;
    {
        std::unique_ptr<ui::Timer> poll = ui.StartTimer(kRvDownload.threadLookMs, [&] {
            if (thread->Running()) LookAtThread(*thread, progress, shown, cancelled);
        });
        ui.RunUntil([&] { return !thread->Running(); });
    }
    thread->Join();
    recordsSent = thread->RecordsSent();
    if (!cancelled) ShowStep(*thread, progress, shown);  // where the bar ends, also after a short check

    if (!thread->MapDamage().empty()) request.ui.ReportWith(kIdsMapDamaged, thread->MapDamage());
    const int result = thread->Result();
    if (request.settings.update) summary = rv::SummaryText(thread->Counts());
    if (result == 1) return kLoadDone;
    if (result == rv::CRVCommThread::kResultSnapshotFailed || result == rv::CRVCommThread::kResultMapFailed) {
        request.ui.ReportWithReason(
            result == rv::CRVCommThread::kResultSnapshotFailed ? kIdsSnapshotFailed : kIdsMapNotWritten, "",
            thread->StateProblem());
    } else if (result == rv::CRVCommThread::kResultNotAsSent) {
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
