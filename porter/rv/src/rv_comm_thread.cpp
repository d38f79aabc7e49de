// The download thread's run: eight steps from opening the port to its close.
#include "rv/rv_comm_thread.hpp"

#include "qdt/qdt_to_rv.hpp"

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
    if (step_ < kStepOpen || step_ > kStepSend) return false;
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

void CRVCommThread::SendRecords() {
    EnterStep(kStepSend);
    const size_t lines = converter_->DataLineCount();
    const auto application = static_cast<uint16_t>(converter_->TargetApplicationCode());
    for (KSCDBREC* record = converter_->GetFirstRecord(); record != nullptr; record = converter_->GetNextRecord()) {
        if (!BeginCall()) return;
        const bool ok = KSCPutRecordData(connection_, application, record) != 0;
        EndCall();
        if (!ok) {
            RecordFailure();
            return;
        }
        ++recordsSent_;
    }
    result_ = recordsSent_.load() == lines ? 1 : converter_->ErrorCode();
}

void CRVCommThread::CloseLink() {
    EnterStep(kStepCloseLink);
    if (KSCCloseConnection(connection_, 0, nullptr) == 0) RecordFailure();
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
                if (identifyOnly_) {
                    result_ = 1;
                } else {
                    SendRecords();
                }
            }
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
