// The table of live driver handles: a record registered at open, held for each call, taken out at close.
#include "port.hpp"

#include <condition_variable>
#include <unordered_map>

namespace ksd {

namespace {

// The live handles of this process. A handle is an address, so a record freed by KSDClose
// could come back at the same address; the table is what makes a closed handle dead.
struct Table {
    std::mutex mutex;
    std::condition_variable callEnded;
    std::unordered_map<KSDHANDLE, std::unique_ptr<_tagKSD_PORT>> ports;
};

Table& LiveTable() {
    static Table table;
    return table;
}

}  // namespace

KSDHANDLE Register(std::unique_ptr<_tagKSD_PORT> port) {
    Table& table = LiveTable();
    KSDHANDLE handle = port.get();
    std::lock_guard guard(table.mutex);
    table.ports.emplace(handle, std::move(port));
    return handle;
}

std::unique_ptr<_tagKSD_PORT> Unregister(KSDHANDLE handle) {
    Table& table = LiveTable();
    std::unique_lock guard(table.mutex);
    auto found = table.ports.find(handle);
    if (found == table.ports.end()) return nullptr;
    std::unique_ptr<_tagKSD_PORT> port = std::move(found->second);
    table.ports.erase(found);
    // Every wait watches the closing signal, so the running calls end promptly.
    port->closingEvent.Set();
    table.callEnded.wait(guard, [&] { return port->activeCalls == 0; });
    return port;
}

LivePort::LivePort(KSDHANDLE handle) {
    Table& table = LiveTable();
    std::lock_guard guard(table.mutex);
    auto found = table.ports.find(handle);
    if (found == table.ports.end()) return;
    port_ = found->second.get();
    ++port_->activeCalls;
}

LivePort::~LivePort() {
    if (!port_) return;
    Table& table = LiveTable();
    std::lock_guard guard(table.mutex);
    --port_->activeCalls;
    table.callEnded.notify_all();
}

}  // namespace ksd
