// One put command for a run of records, with the organizer's progress through it.
#include "rv/batch_put.hpp"

namespace rv {

namespace {

// Counts the packets the put starts on the line: the command first, then one data packet per
// record, each only after the organizer acknowledged the record before it.
struct RunWatch {
    const std::function<void(size_t)>* onStored = nullptr;
    size_t packetsStarted = 0;
};

// The progress callback carries only the connection handle, so the watch of the put running on
// this thread is found here; the put and its callbacks run on one thread.
thread_local RunWatch* t_watch = nullptr;

constexpr uint32_t kNoPacket = 0xFFFFFFFFu;

void OnPacketProgress(void*, uint32_t packetTotal, uint32_t bytesSent, uint32_t) {
    RunWatch* watch = t_watch;
    if (watch == nullptr || packetTotal == kNoPacket || bytesSent != 0) return;
    ++watch->packetsStarted;
    // Data packet k starting means records 1 .. k-1 are stored.
    if (watch->packetsStarted > 2 && *watch->onStored) (*watch->onStored)(watch->packetsStarted - 2);
}

// Installs the callback for the life of one put and puts the caller's back afterwards.
class BorrowedProgress {
public:
    BorrowedProgress(KSCHANDLE connection, RunWatch& watch) : connection_(connection) {
        saved_.dwSize = KSC_CONF_SIZE;
        if (KSCGetConfig(connection_, &saved_) == 0) return;
        KSCCONF mine = saved_;
        mine.lpfnProgress = &OnPacketProgress;
        installed_ = KSCSetConfig(connection_, &mine) != 0;
        if (installed_) t_watch = &watch;
    }
    ~BorrowedProgress() {
        t_watch = nullptr;
        if (installed_) KSCSetConfig(connection_, &saved_);
    }
    BorrowedProgress(const BorrowedProgress&) = delete;
    BorrowedProgress& operator=(const BorrowedProgress&) = delete;

private:
    KSCHANDLE connection_;
    KSCCONF saved_{};
    bool installed_ = false;
};

}  // namespace

RunOutcome PutRun(KSCHANDLE connection, uint16_t application, std::span<KSCDBREC> run,
                  const std::function<void(size_t stored)>& onStored) {
    RunOutcome outcome;
    uint32_t put = 0;
    {
        RunWatch watch{&onStored};
        BorrowedProgress progress(connection, watch);
        outcome.ok =
            KSCPutRecordDataEx(connection, application, run.data(), static_cast<uint32_t>(run.size()), &put) != 0;
        // Read before the configuration is given back, which may set the connection's code.
        if (!outcome.ok) outcome.error = KSCGetLastError(connection);
    }
    outcome.ids.reserve(put);
    for (uint32_t i = 0; i < put && i < run.size(); ++i) outcome.ids.push_back(run[i].wRecordId);
    if (onStored) onStored(outcome.ids.size());
    return outcome;
}

}  // namespace rv
