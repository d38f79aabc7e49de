// KSDSetBaudRate, KSDCleanup, KSDPortInitialize, KSDBreak and KSDConfig.
#include "entry.hpp"
#include "port.hpp"

namespace {

uint32_t Purge(_tagKSD_PORT& port) {
    return port.device.Purge(platform::Queues::Both) ? 1 : ksd::Fail(KSD_ERR_SETTINGS);
}

uint32_t Initialize(_tagKSD_PORT& port) {
    port.modemStatus = 0;
    port.lineErrorEvent.Clear();
    return Purge(port);
}

}  // namespace

uint32_t KSDSetBaudRate(KSDHANDLE handle, uint32_t baudRate) {
    return ksd::Shielded(KSD_ERR_SETTINGS, [&]() -> uint32_t {
        ksd::LivePort port(handle);
        if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
        // Reads return at once with what is there and writes are bounded by the caller's
        // time-out, so there are no line time-outs to set.
        if (!port->device.SetBaudRate(baudRate)) return ksd::Fail(KSD_ERR_SETTINGS);
        return Initialize(*port);
    });
}

uint32_t KSDCleanup(KSDHANDLE handle) {
    return ksd::Shielded(KSD_ERR_SETTINGS, [&]() -> uint32_t {
        ksd::LivePort port(handle);
        if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
        return Purge(*port);
    });
}

uint32_t KSDPortInitialize(KSDHANDLE handle) {
    return ksd::Shielded(KSD_ERR_SETTINGS, [&]() -> uint32_t {
        ksd::LivePort port(handle);
        if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
        return Initialize(*port);
    });
}

uint32_t KSDBreak(KSDHANDLE handle) {
    return ksd::Shielded(KSD_ERR_RELEASE, [&]() -> uint32_t {
        ksd::LivePort port(handle);
        if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
        return port->breakEvent.Set() ? 1 : ksd::Fail(KSD_ERR_RELEASE);
    });
}

// Reserved for driver-specific settings; this driver has none and answers 2 ("nothing to
// configure") whatever it is given.
uint32_t KSDConfig(uint32_t, uint32_t, uint32_t) {
    return 2;
}
