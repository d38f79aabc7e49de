#pragma once
// The port record behind a driver handle, and the table of live handles.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "ksd.h"
#include "platform/serial.hpp"

struct _tagKSD_PORT {
    platform::SerialPort device;
    // Set by KSDBreak; the one wait that sees it takes it.
    platform::WakeEvent breakEvent;
    // Waits watch it and clear it when seen; KSDPortInitialize and KSDSetBaudRate clear it.
    platform::WakeEvent lineErrorEvent;
    // Set once by KSDClose: every wait in progress ends, and the watcher stops.
    platform::WakeEvent closingEvent;
    // Set by the watcher as its last act.
    platform::WakeEvent watcherEnded;
    // What every read, write and queue wait watches, in the order their codes win: the close
    // ends them all, a break and a line error end the one transfer that takes them.
    const platform::Wake transferWakes[3] = {{&closingEvent, false}, {&breakEvent, true}, {&lineErrorEvent, true}};
    std::thread watcher;
    std::atomic<uint32_t> modemStatus{0};
    uint32_t lineErrors = 0;   // guarded by lock
    std::mutex lock;           // between the watcher and KSDClose
    unsigned activeCalls = 0;  // entry points running on this record; guarded by the table

    _tagKSD_PORT() = default;
    _tagKSD_PORT(const _tagKSD_PORT&) = delete;
    _tagKSD_PORT& operator=(const _tagKSD_PORT&) = delete;
    // The record never goes while its watcher can still use it.
    ~_tagKSD_PORT() {
        if (watcher.joinable()) {
            closingEvent.Set();
            watcher.join();
        }
    }

    platform::TransferWaits Waits() const { return platform::TransferWaits(transferWakes); }

    bool SignalsValid() const {
        return breakEvent.Valid() && lineErrorEvent.Valid() && closingEvent.Valid() && watcherEnded.Valid();
    }
};

namespace ksd {

// Makes a record live and returns its handle.
KSDHANDLE Register(std::unique_ptr<_tagKSD_PORT> port);

// Takes a record out of the table (no new call can reach it), sets its closing signal and
// waits until the calls already running on it have returned; null for a handle that is not
// live.
std::unique_ptr<_tagKSD_PORT> Unregister(KSDHANDLE handle);

// An entry point's hold on a live record for the length of the call.
class LivePort {
public:
    explicit LivePort(KSDHANDLE handle);
    ~LivePort();
    LivePort(const LivePort&) = delete;
    LivePort& operator=(const LivePort&) = delete;
    explicit operator bool() const { return port_ != nullptr; }
    _tagKSD_PORT* operator->() const { return port_; }
    _tagKSD_PORT& operator*() const { return *port_; }

private:
    _tagKSD_PORT* port_ = nullptr;
};

}  // namespace ksd
