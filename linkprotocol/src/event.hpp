#pragma once
// A signal between the exchange thread and a cancelling thread, with the reset rules of the
// link: an auto-reset event is consumed by the wait that sees it.
#include <condition_variable>
#include <mutex>

#include "ksrv.h"

namespace ksrv {

class Event {
public:
    Event(bool autoReset, bool initiallySet) : autoReset_(autoReset), set_(initiallySet) {}

    void Set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = false;
    }
    // Waits until set; an auto-reset event is cleared again by this wait.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
        if (autoReset_) set_ = false;
    }
    // True when set (and consumed, for an auto-reset event); never blocks.
    bool TryWait() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!set_) return false;
        if (autoReset_) set_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool autoReset_;
    bool set_;
};

inline Event& WriteIdle(KSP_COMM* port) {
    return *static_cast<Event*>(port->hWriteIdle);
}
inline Event& Running(KSP_COMM* port) {
    return *static_cast<Event*>(port->hRunning);
}

}  // namespace ksrv
