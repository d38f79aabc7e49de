// Connection, worker thread and the watch that turns Cancel and signals into KSCBreak.
#include "link_session.hpp"

#include <algorithm>
#include <thread>

#include "loadstate/link_texts.hpp"
#include "platform/serial.hpp"
#include "stop_signals.hpp"
#include "ui/ui.hpp"

namespace rvtool {

using loadstate::LinkErrorText;

namespace {

// How often the wait looks at the signals, the progress view's Cancel and the worker's
// progress, and repeats a cancel that is still on its way.
constexpr uint32_t kWatchIntervalMs = 100;

// Whether the organizer still answers after a call that ended with this code: it refused
// something, or nothing failed.
bool LinkAnswers(uint32_t code) {
    switch (code) {
        case KSC_ERR_CANCELLED:
        case KSC_ERR_LINE:
        case KSC_ERR_TIMEOUT:
        case KSC_ERR_INVALID_HANDLE:
        case KSC_ERR_PROTOCOL_DRIVER:
        case KSC_ERR_PROTOCOL:
        case KSC_ERR_MALFORMED_PACKET:
        case KSC_ERR_CHECKSUM:
            return false;
        default:
            return true;
    }
}

}  // namespace

Outcome CancelledOutcome() {
    return {false, LinkErrorText(KSC_ERR_CANCELLED)};
}

loadstate::LinkWork BlockWork(LinkSession& session, const std::string& status) {
    return {[&session] { return session.Cancelled(); },
            [&session, status](size_t done, size_t expected) {
                int percent = expected == 0 ? 0 : static_cast<int>(std::min<size_t>(100, done * 100 / expected));
                session.SetProgress(percent, status + std::to_string(done) + " of " + std::to_string(expected));
            }};
}

LinkSession::~LinkSession() {
    Close();
}

Outcome LinkSession::Failed(const std::string& what) const {
    uint32_t code = handle_ ? KSCGetLastError(handle_) : KSCGetLastError(nullptr);
    if (cancelled_ || code == KSC_ERR_CANCELLED) return CancelledOutcome();
    return {false, what + ": " + LinkErrorText(code)};
}

Outcome LinkSession::Connect() {
    if (cancelled_) return CancelledOutcome();
    KSCHANDLE handle = KSCOpenPort(port_.mode.c_str());
    if (!handle) {
        // The link's code says only "busy" or "failed"; the device itself tells why, in the
        // words (and with the fix) porter gives for the same port.
        if (platform::OpenFailure failure; !platform::TestPort(port_.name, &failure) && !failure.message.empty())
            return {false, failure.message};
        uint32_t code = KSCGetLastError(nullptr);
        return {false, "cannot open " + port_.name + " (" + port_.device + "): " + LinkErrorText(code)};
    }
    {
        std::lock_guard lock(handleMutex_);
        handle_ = handle;
    }
    if (cancelled_) return CancelledOutcome();
    SetProgress(-1, "Waiting for the organizer on " + port_.name + "...");
    KSCCONNECTINFO connect{};
    connect.dwSize = KSC_CONNECTINFO_SIZE;
    if (!KSCWaitConnection(handle_, waitMs_, &connect)) {
        if (!cancelled_ && KSCGetLastError(handle_) == KSC_ERR_TIMEOUT)
            return {false, "no organizer started its link on " + port_.name + " within " +
                               std::to_string(waitMs_ / 1000) + " seconds"};
        return Failed("waiting for the organizer");
    }
    linked_ = true;
    if (cancelled_) return CancelledOutcome();
    if (!KSCGetSystemInfo(handle_, &info_)) return Failed("reading the organizer's system information");
    return {};
}

void LinkSession::Close() {
    std::lock_guard lock(handleMutex_);
    if (!handle_) return;
    // After a cancel or a broken exchange the organizer would not answer the close in time;
    // its link lapses by itself.
    if (linked_ && !cancelled_ && LinkAnswers(KSCGetLastError(handle_))) KSCCloseConnection(handle_, 0, nullptr);
    KSCClosePort(handle_);
    handle_ = nullptr;
    linked_ = false;
}

void LinkSession::Break() {
    cancelled_ = true;
    std::lock_guard lock(handleMutex_);
    if (handle_) KSCBreak(handle_);
}

void LinkSession::SetProgress(int percent, const std::string& status) {
    {
        std::lock_guard lock(statusMutex_);
        status_ = status;
    }
    percent_ = percent;
}

std::string LinkSession::Status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

Outcome RunOnLink(ui::Ui& ui, const PortChoice& port, uint32_t waitMs, const ProgressOptions& progressOptions,
                  const std::function<Outcome(LinkSession&)>& work) {
    LinkSession session(port, waitMs);
    StopSignals signals;
    Outcome outcome;
    std::unique_ptr<ui::ProgressView> progress;
    if (progressOptions.show) progress = ui.OpenProgress({progressOptions.title, true, nullptr});

    bool finished = false;  // only touched on this thread, by the work the worker posts
    std::thread worker([&] {
        outcome = session.Connect();
        if (outcome.ok) outcome = work(session);
        if (!outcome.ok && session.Cancelled()) outcome = CancelledOutcome();
        session.Close();
        ui.Post([&finished] { finished = true; });
    });

    std::string shownStatus;
    int shownPercent = -1;
    std::unique_ptr<ui::Timer> watch = ui.StartTimer(kWatchIntervalMs, [&] {
        bool cancel = signals.Event().TakeIfSet();
        if (progress) {
            if (progress->CancelPressed()) cancel = true;
            std::string status = session.Status();
            if (status != shownStatus) progress->SetStatus(shownStatus = status);
            int percent = session.Percent();
            if (percent >= 0 && percent != shownPercent) progress->SetPercent(shownPercent = percent);
        }
        // Repeated while the worker runs: a break that fell between two calls is sent again.
        if (cancel || session.Cancelled()) session.Break();
    });
    ui.RunUntil([&] { return finished; });
    watch.reset();
    worker.join();
    if (progress && outcome.ok) progress->SetPercent(100);
    progress.reset();
    return outcome;
}

}  // namespace rvtool
