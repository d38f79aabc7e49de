// The download thread's batch put and its check after the Load.
#include "qdt/qdt_to_rv.hpp"
#include "rv/batch_put.hpp"
#include "rv/read_back.hpp"
#include "rv/rv_comm_thread.hpp"

namespace rv {

void CRVCommThread::NoteStored(const KSCDBREC& record, size_t number) {
    stored_.push_back({number, record.wRecordId});
    if (verify_) sent_.emplace_back(record);
}

// One run with one put command; the bar moves as each record is stored. False (the failure
// recorded) when the run did not go through whole; the records it stored before are counted,
// kept and mapped all the same.
bool CRVCommThread::PutBatch(loadstate::LoadMap& map, std::vector<RecordCopy>& run, std::vector<size_t>& planned) {
    if (!BeginCall()) return false;
    std::vector<KSCDBREC> records;
    records.reserve(run.size());
    for (RecordCopy& copy : run) records.push_back(copy.Record());
    const uint32_t sentBefore = recordsSent_.load();
    const uint32_t doneBefore = recordsDone_.load();
    const RunOutcome outcome = PutRun(connection_, application_, records, [&](size_t stored) {
        recordsSent_ = sentBefore + static_cast<uint32_t>(stored);
        recordsDone_ = doneBefore + static_cast<uint32_t>(stored);
    });
    EndCall();
    // Stored() counts each record again as it maps it.
    recordsSent_ = sentBefore;
    recordsDone_ = doneBefore;
    bool mapped = true;
    for (size_t i = 0; i < outcome.ids.size() && mapped; ++i) mapped = Stored(map, records[i], planned[i]);
    run.clear();
    planned.clear();
    if (!outcome.ok) {
        lastError_ = outcome.error;
        result_ = kResultCallFailed;
        return false;
    }
    return mapped;
}

// Every record put, read back by its id; each field that differs becomes a line.
void CRVCommThread::VerifyRecords() {
    EnterStep(kStepVerify);
    checking_ = true;
    const auto application = static_cast<uint16_t>(converter_->TargetApplicationCode());
    for (size_t i = 0; i < sent_.size(); ++i) {
        const KSCDBREC& sent = sent_[i].Record();
        std::vector<FieldDifference> found;
        if (!BeginCall()) return;
        const bool ok = ReadBackDifferences(connection_, application, sent, found);
        EndCall();
        if (!ok) {
            RecordFailure();
            return;
        }
        const std::string label = RecordLabel(application, sent);
        for (const FieldDifference& difference : found)
            differences_.push_back(DifferenceLine(stored_[i].number, label, difference));
        ++recordsChecked_;
    }
    if (!differences_.empty()) result_ = kResultNotAsSent;
}

}  // namespace rv
