#pragma once
// One connection to the organizer for one rvtool command: the work runs on a worker thread
// while the calling thread keeps the user interface alive and turns Cancel, Ctrl-C and
// termination signals into KSCBreak. The port is closed whatever happens.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ksc.h"
#include "loadstate/link_work.hpp"
#include "port_choice.hpp"

namespace ui {
class Ui;
}

namespace rvtool {

struct Outcome {
    bool ok = true;
    std::string message;  // the reason of a failure
};

class LinkSession {
public:
    LinkSession(PortChoice port, uint32_t waitMs) : port_(std::move(port)), waitMs_(waitMs) {}
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // On the worker: open the port, wait for the organizer, read its system information.
    Outcome Connect();
    // On the worker: end the link (unless cancelled) and close the port.
    void Close();

    KSCHANDLE Handle() const { return handle_; }
    const KSCSYSINFO& SystemInfo() const { return info_; }
    // A failure of the last call, in words: "what: reason".
    Outcome Failed(const std::string& what) const;
    bool Cancelled() const { return cancelled_; }

    // From the watching thread: cancel the running call and every later one.
    void Break();

    // Progress for the bar: percent (negative: none yet) and a status line.
    void SetProgress(int percent, const std::string& status);
    int Percent() const { return percent_; }
    std::string Status() const;

private:
    PortChoice port_;
    uint32_t waitMs_;
    KSCHANDLE handle_ = nullptr;
    bool linked_ = false;
    KSCSYSINFO info_{};
    std::mutex handleMutex_;  // between Close and a Break from the other thread
    std::atomic<bool> cancelled_{false};
    std::atomic<int> percent_{-1};
    mutable std::mutex statusMutex_;
    std::string status_;
};

struct ProgressOptions {
    bool show = false;
    std::string title;  // caption of the progress view
};

// The outcome of a cancelled command.
Outcome CancelledOutcome();

// The session's cancel and progress bar for a block-by-block transfer; the status line is
// `status` followed by "N of M".
loadstate::LinkWork BlockWork(LinkSession& session, const std::string& status);

// Connects, runs the work, closes; the work runs on a worker thread and must check
// Cancelled() between calls. The calling thread waits in the user interface's loop.
Outcome RunOnLink(ui::Ui& ui, const PortChoice& port, uint32_t waitMs, const ProgressOptions& progress,
                  const std::function<Outcome(LinkSession&)>& work);

}  // namespace rvtool
