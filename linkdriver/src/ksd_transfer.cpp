// KSDRead and KSDWrite: transfers that return as soon as bytes move, and waits that wake on
// the line, on KSDBreak, on the line-error signal or on KSDClose.
#include <algorithm>

#include "entry.hpp"
#include "port.hpp"

namespace {

using platform::Deadline;
using platform::WaitResult;

void Store(uint32_t* outCount, uint32_t value) {
    if (outCount) *outCount = value;
}

// A pending signal ends the transfer: the code to fail with, or 0 to go on. A break is taken
// by the one wait that sees it.
uint32_t PendingSignal(_tagKSD_PORT& port) {
    if (port.closingEvent.IsSet()) return KSD_ERR_BREAK;
    if (port.breakEvent.TakeIfSet()) return KSD_ERR_BREAK;
    if (port.lineErrorEvent.TakeIfSet()) return KSD_ERR_LINE_ERROR;
    return 0;
}

// With no buffer: wait until input is queued and store its count.
uint32_t WaitForInput(_tagKSD_PORT& port, uint32_t* outCount, uint32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (deadline.Expired()) return ksd::Fail(KSD_ERR_TIMEOUT);
        if (const uint32_t code = PendingSignal(port)) return ksd::Fail(code);
        const int queued = port.device.InputQueued();
        if (queued < 0) return ksd::Fail(KSD_ERR_RELEASE);
        if (queued > 0) {
            Store(outCount, static_cast<uint32_t>(queued));
            return 1;
        }
        const WaitResult wait = port.device.WaitInput(
            deadline.RemainingForPoll(), {&port.closingEvent, &port.breakEvent, &port.lineErrorEvent});
        if (wait == WaitResult::HungUp) return ksd::Fail(KSD_ERR_READ);
        if (wait == WaitResult::Failed) return ksd::Fail(KSD_ERR_WAIT);
    }
}

uint32_t Read(KSDHANDLE handle, void* buffer, uint32_t bufferSize, uint32_t wanted,
              uint32_t* outCount, uint32_t timeoutMs) {
    ksd::LivePort port(handle);
    if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
    Store(outCount, 0);
    if (!buffer) return WaitForInput(*port, outCount, timeoutMs);
    // A wanted count larger than the buffer would run past its end.
    const uint32_t requested = wanted != 0 ? std::min(wanted, bufferSize) : bufferSize;
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (deadline.Expired()) return ksd::Fail(KSD_ERR_TIMEOUT);
        // Signals are looked at before reading, so bytes are never taken off the line by a
        // call that then fails.
        if (const uint32_t code = PendingSignal(*port)) return ksd::Fail(code);
        const ssize_t got = port->device.ReadAvailable(buffer, requested);
        if (got < 0) return ksd::Fail(KSD_ERR_READ);
        if (got > 0 || requested == 0) {
            Store(outCount, static_cast<uint32_t>(got));
            return 1;
        }
        const WaitResult wait = port->device.WaitInput(
            deadline.RemainingForPoll(),
            {&port->closingEvent, &port->breakEvent, &port->lineErrorEvent});
        if (wait == WaitResult::HungUp) return ksd::Fail(KSD_ERR_READ);
        if (wait == WaitResult::Failed) return ksd::Fail(KSD_ERR_WAIT);
    }
}

uint32_t Write(KSDHANDLE handle, const void* data, uint32_t length, uint32_t* outCount,
               uint32_t timeoutMs) {
    ksd::LivePort port(handle);
    if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
    Store(outCount, 0);
    if (!data && length != 0) return ksd::Fail(KSD_ERR_WRITE);
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t total = 0;
    const Deadline deadline(timeoutMs);
    // The count always says how much went out, so a caller that meets a time-out can go on
    // with the rest.
    for (;;) {
        if (deadline.Expired()) return ksd::Fail(KSD_ERR_TIMEOUT);
        if (const uint32_t code = PendingSignal(*port)) return ksd::Fail(code);
        const ssize_t put = port->device.WriteAvailable(bytes + total, length - total);
        if (put < 0) return ksd::Fail(KSD_ERR_WRITE);
        total += static_cast<uint32_t>(put);
        Store(outCount, total);
        if (total == length) return 1;
        const WaitResult wait = port->device.WaitOutputRoom(
            deadline.RemainingForPoll(),
            {&port->closingEvent, &port->breakEvent, &port->lineErrorEvent});
        if (wait == WaitResult::HungUp) return ksd::Fail(KSD_ERR_WRITE);
        if (wait == WaitResult::Failed) return ksd::Fail(KSD_ERR_WAIT);
    }
}

}  // namespace

uint32_t KSDRead(KSDHANDLE port, void* buffer, uint32_t bufferSize, uint32_t wanted,
                 uint32_t* outCount, uint32_t timeoutMs) {
    return ksd::Shielded(KSD_ERR_READ, [&] {
        return Read(port, buffer, bufferSize, wanted, outCount, timeoutMs);
    });
}

uint32_t KSDWrite(KSDHANDLE port, const void* data, uint32_t length, uint32_t* outCount,
                  uint32_t timeoutMs) {
    return ksd::Shielded(KSD_ERR_WRITE, [&] {
        return Write(port, data, length, outCount, timeoutMs);
    });
}
