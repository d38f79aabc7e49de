// The download thread's batch put and its check after the Load.
#include "qdt/qdt_to_rv.hpp"
#include "rv/batch_put.hpp"
#include "rv/read_back.hpp"
#include "rv/rv_comm_thread.hpp"

namespace rv {

void CRVCommThread::NoteStored(const KSCDBREC& record) {
    stored_.push_back({recordsSent_.load(), record.wRecordId});
    if (verify_) sent_.emplace_back(record);
}

// Converts up to batchSize_ records ahead (the converter reuses its blocks, so each is
// copied) and puts each run with one command.
void CRVCommThread::SendInBatches(uint16_t application) {
    const size_t lines = converter_->DataLineCount();
    std::vector<RecordCopy> run;
    run.reserve(batchSize_);
    for (KSCDBREC* record = converter_->GetFirstRecord(); record != nullptr; record = converter_->GetNextRecord()) {
        run.emplace_back(*record);
        if (run.size() == batchSize_ && !PutBatch(application, run)) return;
    }
    if (!run.empty() && !PutBatch(application, run)) return;
    result_ = recordsSent_.load() == lines ? 1 : converter_->ErrorCode();
}

// One run; the bar moves as each record is stored. False (the failure recorded) when the run
// did not go through whole; the records it stored before are counted and kept all the same.
bool CRVCommThread::PutBatch(uint16_t application, std::vector<RecordCopy>& run) {
    if (!BeginCall()) return false;
    std::vector<KSCDBREC> records;
    records.reserve(run.size());
    for (RecordCopy& copy : run) records.push_back(copy.Record());
    const uint32_t before = recordsSent_.load();
    const RunOutcome outcome = PutRun(connection_, application, records,
                                      [&](size_t stored) { recordsSent_ = before + static_cast<uint32_t>(stored); });
    EndCall();
    for (size_t i = 0; i < outcome.ids.size(); ++i) {
        recordsSent_ = before + static_cast<uint32_t>(i) + 1;
        NoteStored(records[i]);
    }
    run.clear();
    if (!outcome.ok) {
        lastError_ = outcome.error;
        result_ = kResultCallFailed;
    }
    return outcome.ok;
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
