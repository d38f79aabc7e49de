#pragma once
// The download thread of the RV link: opens the port through the KSC API, waits for the
// organizer, checks its model and puts every converted record, on a thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ksc.h"
#include "rv/rv_download_timings.hpp"

namespace qdt {
class CQdtToRv;
}

namespace rv {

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
        kStepSend = 5,
        kStepCloseLink = 6,
        kStepClosePort = 7,
        kStepFinished = 8,
    };
    // Results besides 1 (success) and the converter's error code.
    static constexpr int kResultCallFailed = -1;
    static constexpr int kResultWrongModel = -2;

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
    // Called on the thread as its last act (the window wakes its wait with it).
    void SetOnExit(std::function<void()> onExit) { onExit_ = std::move(onExit); }

    // Starts the run. False, and nothing runs, without a port number or (unless it only
    // identifies) a converter.
    bool Start();
    // Waits until the thread has ended.
    void Join();

    bool Running() const { return running_.load(); }
    uint32_t RecordsSent() const { return recordsSent_.load(); }
    // Read after the thread has ended.
    int Result() const { return result_; }
    uint32_t LastError() const { return lastError_; }
    // The model code the organizer reported (0 before the system information was read).
    uint32_t ModelCode() const { return systemInfo_.dwModelCode; }

    // The window's Cancel: under the step lock, when the run is in one of the steps 1 to 5,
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
    // The steps; each false when the run goes no further.
    bool OpenPort();
    bool Configure();
    bool WaitForOrganizer();
    bool ModelAccepted();
    void SendRecords();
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
