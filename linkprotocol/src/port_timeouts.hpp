#pragma once
// A scope in which a port's driver time-outs are replaced, and restored on every way out.
#include <cstdint>

#include "ksrv.h"

namespace ksrv {

class ScopedPortTimeouts {
public:
    ScopedPortTimeouts(KSP_COMM* port, uint32_t readMs, uint32_t writeMs)
        : port_(port), savedRead_(port->config.dwReadTimeout), savedWrite_(port->config.dwWriteTimeout) {
        port_->config.dwReadTimeout = readMs;
        port_->config.dwWriteTimeout = writeMs;
    }
    ~ScopedPortTimeouts() {
        port_->config.dwReadTimeout = savedRead_;
        port_->config.dwWriteTimeout = savedWrite_;
    }
    ScopedPortTimeouts(const ScopedPortTimeouts&) = delete;
    ScopedPortTimeouts& operator=(const ScopedPortTimeouts&) = delete;

    // The caller's time-outs, which stay the spans of its deadlines.
    uint32_t SavedRead() const { return savedRead_; }
    uint32_t SavedWrite() const { return savedWrite_; }

private:
    KSP_COMM* port_;
    uint32_t savedRead_;
    uint32_t savedWrite_;
};

}  // namespace ksrv
