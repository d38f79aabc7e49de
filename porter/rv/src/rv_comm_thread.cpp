// The download thread's run: nine steps from opening the port to its close.
#include "rv/rv_comm_thread.hpp"

#include "loadstate/applications.hpp"
#include "loadstate/item_key.hpp"
#include "loadstate/organizer_key.hpp"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "qdt/qdt_to_rv.hpp"

#include <algorithm>

namespace rv {

namespace {

bool KnownModel(uint32_t model) {
    return model >= 0x9200 && model <= 0x9202;
}

}  // namespace

CRVCommThread::~CRVCommThread() {
    Join();
}

std::string CRVCommThread::ModeString(int port) {
    std::string mode = "COM1:baud=19200 parity=N d=8 s=1 f=0";
    mode[3] = static_cast<char>('0' + port % 10);
    return mode;
}

bool CRVCommThread::Start() {
    if (port_ == -1 || (converter_ == nullptr && !identifyOnly_)) {
        running_ = false;
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CRVCommThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void CRVCommThread::EnterStep(Step step) {
    std::lock_guard<std::mutex> hold(stepLock_);
    step_ = step;
}

CRVCommThread::Step CRVCommThread::CurrentStep() const {
    std::lock_guard<std::mutex> hold(stepLock_);
    return step_;
}

bool CRVCommThread::BreakTransfer() {
    std::unique_lock<std::mutex> hold(stepLock_);
    if (step_ < kStepOpen || step_ > kStepVerify) return false;
    // Between two calls the flag stops the run before its next one. A call that has begun
    // can be broken only once its exchange runs: until then KSCBreak finds nothing to cancel
    // and the break would be lost, leaving the call to run to its own time-out (two minutes
    // for the wait). So try again until it lands or the call has ended; the call's setup takes
    // no time worth counting, and the lock is let go between tries so the run can move on.
    stopRequested_ = true;
    while (inCall_ && connection_ != nullptr && KSCBreak(connection_) == 0) {
        hold.unlock();
        std::this_thread::yield();
        hold.lock();
    }
    return true;
}

bool CRVCommThread::BeginCall() {
    std::lock_guard<std::mutex> hold(stepLock_);
    if (stopRequested_) {
        lastError_ = KSC_ERR_CANCELLED;
        result_ = kResultCallFailed;
        return false;
    }
    inCall_ = true;
    return true;
}

bool CRVCommThread::Cancelled() {
    if (!BeginCall()) return true;
    EndCall();
    return false;
}

void CRVCommThread::EndCall() {
    std::lock_guard<std::mutex> hold(stepLock_);
    inCall_ = false;
}

void CRVCommThread::RecordFailure() {
    lastError_ = KSCGetLastError(connection_);
    result_ = kResultCallFailed;
}

bool CRVCommThread::OpenPort() {
    if (connection_ != nullptr) ClosePort();  // a connection left from before goes first
    EnterStep(kStepOpen);
    const std::string mode = ModeString(port_);
    KSCHANDLE opened = KSCOpenPort(mode.c_str());
    if (opened == nullptr) {
        RecordFailure();
        return false;
    }
    std::lock_guard<std::mutex> hold(stepLock_);
    connection_ = opened;
    return true;
}

bool CRVCommThread::Configure() {
    EnterStep(kStepConfigure);
    if (!BeginCall()) return false;
    configuration_ = KSCCONF{};
    configuration_.dwSize = KSC_CONF_SIZE;
    bool ok = KSCGetConfig(connection_, &configuration_) != 0;
    if (ok) {
        configuration_.dwReadTimeout = kRvDownload.readMs;
        configuration_.dwWriteTimeout = kRvDownload.writeMs;
        ok = KSCSetConfig(connection_, &configuration_) != 0;
    }
    EndCall();
    if (!ok) RecordFailure();
    return ok;
}

bool CRVCommThread::WaitForOrganizer() {
    EnterStep(kStepWait);
    if (!BeginCall()) return false;
    connectionInfo_ = KSCCONNECTINFO{};
    connectionInfo_.dwSize = KSC_CONNECTINFO_SIZE;
    const bool ok = KSCWaitConnection(connection_, kRvDownload.waitConnectionMs, &connectionInfo_) != 0;
    EndCall();
    if (!ok) RecordFailure();
    return ok;
}

bool CRVCommThread::ModelAccepted() {
    EnterStep(kStepSystemInfo);
    if (!BeginCall()) return false;
    systemInfo_ = KSCSYSINFO{};
    systemInfo_.dwSize = KSC_SYSINFO_SIZE;
    const bool ok = KSCGetSystemInfo(connection_, &systemInfo_) != 0;
    EndCall();
    if (!ok) {
        RecordFailure();
        return false;
    }
    if (!KnownModel(systemInfo_.dwModelCode)) {
        result_ = kResultWrongModel;
        return false;
    }
    return true;
}

bool CRVCommThread::TakeSnapshot(const std::string& organizer) {
    EnterStep(kStepSnapshot);
    if (!BeginCall()) return false;
    loadstate::SnapshotRequest request;
    request.organizer = organizer;
    request.model = systemInfo_.dwModelCode;
    request.applications = {application_};
    request.keep = options_.snapshotsKept;
    request.work.progress = [this](size_t done, size_t expected) {
        if (expected > 0) snapshotPercent_ = static_cast<uint32_t>(std::min<size_t>(done * 100 / expected, 100));
    };
    const loadstate::SnapshotResult snapshot = loadstate::TakeSnapshot(connection_, request);
    EndCall();
    if (!snapshot.ok) {
        // A Cancel during the backup is the user's, not a failure to report.
        if (!Cancelled()) {
            stateProblem_ = snapshot.reason;
            result_ = kResultSnapshotFailed;
        }
        return false;
    }
    snapshotPath_ = snapshot.path;
    return true;
}

bool CRVCommThread::PlanRecords(loadstate::LoadMap& map) {
    std::vector<std::string> keys;
    std::vector<uint64_t> hashes;
    for (KSCDBREC* record = converter_->GetFirstRecord(); record != nullptr; record = converter_->GetNextRecord()) {
        const size_t line = converter_->CurrentLine();
        const bool fromSource = line < options_.itemKeys.size() && !options_.itemKeys[line].empty();
        keys.push_back(fromSource ? options_.itemKeys[line] : loadstate::KeyFromRecord(application_, *record));
        hashes.push_back(loadstate::RecordHash(*record));
    }
    loadstate::NumberRepeatedKeys(keys);
    PlanChoice choice;
    choice.update = options_.update;
    choice.prune = options_.prune;
    choice.wholeFile = keys.size() == converter_->DataLineCount();
    mapDamage_ = map.Problem();
    plan_ = PlanLoad(keys, hashes, map, choice);
    std::string reason;
    if (!map.Begin(&reason)) {
        stateProblem_ = reason;
        result_ = kResultMapFailed;
        return false;
    }
    return true;
}

bool CRVCommThread::PutOne(KSCDBREC& record) {
    if (!BeginCall()) return false;
    const bool ok = KSCPutRecordData(connection_, application_, &record) != 0;
    EndCall();
    if (!ok) RecordFailure();
    return ok;
}

bool CRVCommThread::DeleteOne(uint16_t id) {
    if (!BeginCall()) return false;
    const bool ok = KSCDeleteRecordData(connection_, application_, id) != 0;
    EndCall();
    if (!ok) RecordFailure();
    return ok;
}

bool CRVCommThread::Noted(bool written, const std::string& reason) {
    if (!written) {
        stateProblem_ = reason;
        result_ = kResultMapFailed;
    }
    return written;
}

bool CRVCommThread::Stored(loadstate::LoadMap& map, const KSCDBREC& record, size_t index) {
    const PlannedRecord& planned = plan_.records[index];
    ++recordsSent_;
    ++recordsDone_;
    ++(planned.action == PlannedRecord::Action::Replace ? counts_.changed : counts_.added);
    NoteStored(record, index + 1);
    std::string reason;
    return Noted(map.NotePut(planned.key, {record.wRecordId, planned.hash}, &reason), reason);
}

void CRVCommThread::SendRecords(loadstate::LoadMap& map) {
    EnterStep(kStepSend);
    const size_t lines = converter_->DataLineCount();
    // With the batch put, runs of records wait (copied: the converter reuses its blocks).
    std::vector<RecordCopy> run;
    std::vector<size_t> runPlanned;
    size_t index = 0;
    for (KSCDBREC* record = converter_->GetFirstRecord(); record != nullptr && index < plan_.records.size();
         record = converter_->GetNextRecord(), ++index) {
        const PlannedRecord& planned = plan_.records[index];
        if (planned.action == PlannedRecord::Action::Keep) {
            ++counts_.unchanged;
            ++recordsDone_;
            continue;
        }
        // The organizer replaces the record that has the id sent, in place, and keeps its id.
        record->wRecordId = planned.action == PlannedRecord::Action::Replace ? planned.id : KSC_NEW_RECORD_ID;
        if (batchSize_ > 1) {
            run.emplace_back(*record);
            runPlanned.push_back(index);
            if (run.size() == batchSize_ && !PutBatch(map, run, runPlanned)) return;
            continue;
        }
        if (!PutOne(*record) || !Stored(map, *record, index)) return;
    }
    if (!run.empty() && !PutBatch(map, run, runPlanned)) return;
    if (recordsDone_.load() != lines) {
        result_ = converter_->ErrorCode();
        return;
    }
    std::string reason;
    for (const PlannedRemoval& removal : plan_.removals) {
        if (!DeleteOne(removal.id)) return;
        ++counts_.removed;
        if (!Noted(map.NoteRemoved(removal.key, &reason), reason)) return;
    }
    result_ = 1;
}

std::string CRVCommThread::SnapshotNote() const {
    return loadstate::ApplicationName(application_) + ": " + SummaryText(counts_);
}

// After the model: the snapshot, the plan from the record map, the records. The map is saved
// whatever happened, so that the next Load knows every record the organizer took.
void CRVCommThread::LoadRecords() {
    application_ = static_cast<uint16_t>(converter_->TargetApplicationCode());
    const std::string organizer = loadstate::OrganizerKey(systemInfo_);
    if (options_.snapshot && !TakeSnapshot(organizer)) return;
    loadstate::LoadMap map(loadstate::MapFolder(organizer), application_);
    if (!PlanRecords(map)) return;
    SendRecords(map);
    std::string reason;
    if (!map.Save(&reason) && result_ == 1) Noted(false, reason);
    if (!snapshotPath_.empty()) loadstate::NoteSnapshotOutcome(snapshotPath_, SnapshotNote());
}

void CRVCommThread::CloseLink() {
    EnterStep(kStepCloseLink);
    if (KSCCloseConnection(connection_, 0, nullptr) != 0) return;
    // A Load stopped for its snapshot or map keeps that as its result.
    if (result_ == kResultSnapshotFailed || result_ == kResultMapFailed)
        lastError_ = KSCGetLastError(connection_);
    else
        RecordFailure();
}

void CRVCommThread::ClosePort() {
    EnterStep(kStepClosePort);
    if (KSCClosePort(connection_) == 0) RecordFailure();
    std::lock_guard<std::mutex> hold(stepLock_);
    connection_ = nullptr;
}

void CRVCommThread::Run() {
    if (OpenPort()) {
        if (Configure() && WaitForOrganizer()) {
            if (ModelAccepted()) {
                if (identifyOnly_)
                    result_ = 1;
                else
                    LoadRecords();
            }
            if (verify_ && !identifyOnly_ && result_ == 1) VerifyRecords();
            // The link is closed politely only when nothing failed on it.
            if (result_ != kResultCallFailed) CloseLink();
        }
        ClosePort();  // always, once it was opened
    }
    EnterStep(kStepFinished);
    running_ = false;
    if (onExit_) onExit_();
}

}  // namespace rv
