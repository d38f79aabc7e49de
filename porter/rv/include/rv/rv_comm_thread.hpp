#pragma once
// The download thread of the RV link: opens the port through the KSC API, waits for the
// organizer, checks its model, takes a snapshot of it and puts the converted records as the
// record map plans them, on a thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ksc.h"
#include "loadstate/load_map.hpp"
#include "rv/load_plan.hpp"
#include "rv/record_copy.hpp"
#include "rv/rv_download_timings.hpp"

namespace qdt {
class CQdtToRv;
}

namespace rv {

// How a Load treats what the organizer holds already.
struct LoadOptions {
    bool snapshot = false;  // back the applications up into a snapshot before the first put
    int snapshotsKept = 10;
    bool update = false;  // leave unchanged items, replace changed ones (record map)
    bool prune = false;   // with update: remove the mapped items the file no longer has
    // The source's key of each data line (empty, or an empty key: from the converted record).
    std::vector<std::string> itemKeys;
};

// The RV download thread: puts the converter's records through the KSC API, one Load each.
class CRVCommThread {
public:
    // Steps of the run, in order.
    enum Step {
        kStepNone = 0,
        kStepOpen = 1,
        kStepConfigure = 2,
        kStepWait = 3,
        kStepSystemInfo = 4,
        kStepSnapshot = 5,
        kStepSend = 6,
        kStepVerify = 7,
        kStepCloseLink = 8,
        kStepClosePort = 9,
        kStepFinished = 10,
    };
    // Results besides 1 (success) and the converter's error code.
    static constexpr int kResultCallFailed = -1;
    static constexpr int kResultWrongModel = -2;
    // Nothing was put: the snapshot or the record map could not be written (StateProblem()).
    static constexpr int kResultSnapshotFailed = -4;
    static constexpr int kResultMapFailed = -5;
    static constexpr int kResultNotAsSent = -6;  // the check after the Load found differences

    // A record the organizer acknowledged: its number in the file (from 1) and the id it gave.
    struct StoredRecord {
        size_t number = 0;
        uint16_t id = 0;
    };

    // stepLock is the process-wide lock that guards the step between this thread and the
    // window.
    explicit CRVCommThread(std::mutex& stepLock) : stepLock_(stepLock) {}
    // Waits for the thread when it still runs.
    ~CRVCommThread();
    CRVCommThread(const CRVCommThread&) = delete;
    CRVCommThread& operator=(const CRVCommThread&) = delete;

    // Set before Start.
    void SetPortNumber(int port) { port_ = port; }
    void SetConverter(qdt::CQdtToRv* converter) { converter_ = converter; }
    // The run ends after the model check, with nothing put and no converter needed (result 1
    // for a known model); for finding out which organizer answers.
    void SetIdentifyOnly() { identifyOnly_ = true; }
    void SetLoadOptions(LoadOptions options) { options_ = std::move(options); }
    // Called on the thread as its last act (the window wakes its wait with it).
    void SetOnExit(std::function<void()> onExit) { onExit_ = std::move(onExit); }
    // Every record put is read back and compared once all were sent.
    void SetVerify(bool verify) { verify_ = verify; }
    // Records per put command; 1 puts each record with a command of its own.
    void SetBatchSize(size_t size) { batchSize_ = size < 1 ? 1 : size; }

    // Starts the run. False, and nothing runs, without a port number or (unless it only
    // identifies) a converter.
    bool Start();
    // Waits until the thread has ended.
    void Join();

    bool Running() const { return running_.load(); }
    uint32_t RecordsSent() const { return recordsSent_.load(); }
    // Records dealt with so far, sent or left unchanged: the progress of the send step.
    uint32_t RecordsDone() const { return recordsDone_.load(); }
    // The snapshot step's progress in percent.
    uint32_t SnapshotPercent() const { return snapshotPercent_.load(); }
    uint32_t RecordsChecked() const { return recordsChecked_.load(); }
    // True from the moment the check after the Load begins (it may end before anyone looks).
    bool Checking() const { return checking_.load(); }
    // Read after the thread has ended: the records stored, in order, also after a failure.
    const std::vector<StoredRecord>& StoredRecords() const { return stored_; }
    // Read after the thread has ended: one line per difference the check found.
    const std::vector<std::string>& Differences() const { return differences_; }
    // Read after the thread has ended.
    int Result() const { return result_; }
    uint32_t LastError() const { return lastError_; }
    // The model code the organizer reported (0 before the system information was read).
    uint32_t ModelCode() const { return systemInfo_.dwModelCode; }
    // What the records came to, and the snapshot taken before (empty when none).
    const LoadCounts& Counts() const { return counts_; }
    const std::string& SnapshotPath() const { return snapshotPath_; }
    // Why the snapshot or the record map failed; the map's damage when it was not used.
    const std::string& StateProblem() const { return stateProblem_; }
    const std::string& MapDamage() const { return mapDamage_; }

    // The window's Cancel: under the step lock, when the run is in one of the steps 1 to 7,
    // breaks the KSC call in progress (trying again until the call's exchange has begun) and
    // keeps the run from starting another. True then. Safe to repeat.
    bool BreakTransfer();
    Step CurrentStep() const;

    // "COM<digit>:baud=19200 parity=N d=8 s=1 f=0".
    static std::string ModeString(int port);

private:
    void Run();
    void EnterStep(Step step);
    void RecordFailure();
    // Around every KSC call that BreakTransfer may break: false (and the run counts as
    // cancelled) once the window asked to stop, otherwise the call counts as under way.
    bool BeginCall();
    void EndCall();
    // True (and the run counts as cancelled) once the window asked to stop.
    bool Cancelled();
    // The steps; each false when the run goes no further.
    bool OpenPort();
    bool Configure();
    bool WaitForOrganizer();
    bool ModelAccepted();
    bool TakeSnapshot(const std::string& organizer);
    // Converts every record once for its key and hash and plans the Load from the map.
    bool PlanRecords(loadstate::LoadMap& map);
    void SendRecords(loadstate::LoadMap& map);
    // One record put (its id says add or replace), one record deleted; false when the link
    // call failed (recorded).
    bool PutOne(KSCDBREC& record);
    bool DeleteOne(uint16_t id);
    // A record of the plan (index) the organizer acknowledged: counted, kept for the check,
    // and into the map's journal before anything else is sent; false when the map could not
    // be written (recorded).
    bool Stored(loadstate::LoadMap& map, const KSCDBREC& record, size_t index);
    bool Noted(bool written, const std::string& reason);
    void LoadRecords();
    // The counts for the snapshot's metadata: "contacts: 300 added, 0 changed, ...".
    std::string SnapshotNote() const;
    // The batch put and the check after the Load (rv_comm_thread_checks.cpp).
    void NoteStored(const KSCDBREC& record, size_t number);
    // One run of records to put, each with the index of its plan entry; cleared afterwards.
    bool PutBatch(loadstate::LoadMap& map, std::vector<RecordCopy>& run, std::vector<size_t>& planned);
    void VerifyRecords();
    void CloseLink();
    void ClosePort();

    std::mutex& stepLock_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    int port_ = -1;
    qdt::CQdtToRv* converter_ = nullptr;
    bool identifyOnly_ = false;
    KSCHANDLE connection_ = nullptr;  // written under the step lock
    std::atomic<uint32_t> recordsSent_{0};
    std::atomic<uint32_t> recordsDone_{0};
    std::atomic<uint32_t> snapshotPercent_{0};
    LoadOptions options_;
    uint16_t application_ = 0;
    LoadPlan plan_;
    LoadCounts counts_;
    std::string snapshotPath_;
    std::string stateProblem_;
    std::string mapDamage_;
    std::atomic<uint32_t> recordsChecked_{0};
    std::atomic<bool> checking_{false};
    bool verify_ = false;
    size_t batchSize_ = 1;
    std::vector<StoredRecord> stored_;
    std::vector<RecordCopy> sent_;  // kept for the check after the Load
    std::vector<std::string> differences_;
    bool stopRequested_ = false;  // under the step lock
    bool inCall_ = false;         // under the step lock
    int result_ = 0;
    uint32_t lastError_ = 0;
    Step step_ = kStepNone;  // under the step lock
    KSCCONF configuration_{};
    KSCCONNECTINFO connectionInfo_{};
    KSCSYSINFO systemInfo_{};
    std::function<void()> onExit_;
};

}  // namespace rv
