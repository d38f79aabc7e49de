#pragma once
// Ctrl-C, SIGTERM and SIGHUP while rvtool talks to the organizer cancel the running command
// instead of ending the process with the port half way through an exchange.
#include "platform/serial.hpp"

namespace rvtool {

class StopSignals {
public:
    StopSignals();  // installs the handlers; the previous ones return on destruction
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal arrived; TakeIfSet clears it.
    platform::WakeEvent& Event() { return event_; }

private:
    platform::WakeEvent event_;
};

}  // namespace rvtool
