// The wait for a child process on the user-interface thread: a watcher thread blocks until the
// child ends and wakes the loop, so the wait needs no polling of its own.
#include "jex/child_wait.hpp"

#include <atomic>
#include <thread>

#include "platform/signal_cleanup.hpp"

namespace jex {
namespace {

// Ends the child unless it has ended, then joins the watcher: on every way out of the wait.
// While it watches, a signal that ends this process reaches the child first (and the signal
// cleanup waits for it), so the child no longer writes into folders that the cleanup removes.
class Watcher {
public:
    Watcher(ui::Ui& ui, platform::Process& child) : child_(child) {
        platform::ForwardSignalsTo(child_.Pid());
        try {
            thread_ = std::thread([this, &ui] {
                child_.AwaitEnd();
                ended_.store(true);
                ui.Post([] {});  // wakes the loop
            });
        } catch (...) {
            platform::ForwardSignalsTo(0);
            child_.Kill();
            child_.Wait();
            throw;
        }
    }
    ~Watcher() {
        if (!ended_.load()) child_.Kill();
        thread_.join();
        // Before the child is reaped: its process id is then free for another process.
        platform::ForwardSignalsTo(0);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool Ended() const { return ended_.load(); }

private:
    platform::Process& child_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace

std::optional<int> AwaitChild(ui::Ui& ui, platform::Process& child, const std::function<bool()>& cancelRequested) {
    bool cancelled = false;
    {
        Watcher watcher(ui, child);
        {
            std::unique_ptr<ui::Timer> look = ui.StartTimer(kJexTimings.converterCancelLookMs, [&] {
                if (!cancelled && !watcher.Ended()) cancelled = cancelRequested();
            });
            ui.RunUntil([&] { return watcher.Ended() || cancelled; });
        }
        // A Ctrl-C reaches the child and this process together: the child's end must not pass
        // for a failure the user did not cause.
        if (!cancelled) cancelled = cancelRequested();
    }
    const int status = child.Wait();
    if (cancelled) return std::nullopt;
    return status;
}

}  // namespace jex
