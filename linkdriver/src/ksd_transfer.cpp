// KSDRead and KSDWrite: transfers that return as soon as bytes move, and waits that wake on
// the line, on KSDBreak, on the line-error signal or on KSDClose.
#include <algorithm>

#include "entry.hpp"
#include "port.hpp"

namespace {

using platform::Deadline;
using platform::TransferEnd;
using platform::TransferResult;

void Store(uint32_t* outCount, uint32_t value) {
    if (outCount) *outCount = value;
}

// The code a transfer that did not complete fails with; `ioFailure` for a hang-up or a
// refused read, write or count.
uint32_t FailureCode(const _tagKSD_PORT& port, const TransferResult& result, uint32_t ioFailure) {
    switch (result.end) {
        case TransferEnd::TimedOut:
            return KSD_ERR_TIMEOUT;
        case TransferEnd::Woken:
            return port.transferWakes[result.wake].event == &port.lineErrorEvent ? KSD_ERR_LINE_ERROR : KSD_ERR_BREAK;
        case TransferEnd::WaitFailed:
            return KSD_ERR_WAIT;
        default:
            return ioFailure;
    }
}

// With no buffer: wait until input is queued and store its count.
uint32_t WaitForInput(_tagKSD_PORT& port, uint32_t* outCount, uint32_t timeoutMs) {
    const TransferResult result = port.device.AwaitInput(Deadline(timeoutMs), port.Waits());
    if (!result.Complete()) {
        // A count the device would not give is a failure to read its state.
        return ksd::Fail(FailureCode(port, result, result.end == TransferEnd::Failed ? KSD_ERR_RELEASE : KSD_ERR_READ));
    }
    Store(outCount, static_cast<uint32_t>(result.bytes));
    return 1;
}

uint32_t Read(KSDHANDLE handle, void* buffer, uint32_t bufferSize, uint32_t wanted, uint32_t* outCount,
              uint32_t timeoutMs) {
    ksd::LivePort port(handle);
    if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
    Store(outCount, 0);
    if (!buffer) return WaitForInput(*port, outCount, timeoutMs);
    // A wanted count larger than the buffer would run past its end.
    const uint32_t requested = wanted != 0 ? std::min(wanted, bufferSize) : bufferSize;
    // Returns with the first bytes that arrive. The signals are looked at before every read,
    // so bytes are never taken off the line by a call that then fails.
    const TransferResult result =
        port->device.Read(buffer, requested, requested != 0 ? 1 : 0, Deadline(timeoutMs), port->Waits());
    if (!result.Complete()) return ksd::Fail(FailureCode(*port, result, KSD_ERR_READ));
    Store(outCount, static_cast<uint32_t>(result.bytes));
    return 1;
}

uint32_t Write(KSDHANDLE handle, const void* data, uint32_t length, uint32_t* outCount, uint32_t timeoutMs) {
    ksd::LivePort port(handle);
    if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
    Store(outCount, 0);
    if (!data && length != 0) return ksd::Fail(KSD_ERR_WRITE);
    const TransferResult result = port->device.Write(data, length, Deadline(timeoutMs), port->Waits());
    // The count always says how much went out, so a caller that meets a time-out can go on
    // with the rest.
    Store(outCount, static_cast<uint32_t>(result.bytes));
    return result.Complete() ? 1 : ksd::Fail(FailureCode(*port, result, KSD_ERR_WRITE));
}

}  // namespace

uint32_t KSDRead(KSDHANDLE port, void* buffer, uint32_t bufferSize, uint32_t wanted, uint32_t* outCount,
                 uint32_t timeoutMs) {
    return ksd::Shielded(KSD_ERR_READ, [&] { return Read(port, buffer, bufferSize, wanted, outCount, timeoutMs); });
}

uint32_t KSDWrite(KSDHANDLE port, const void* data, uint32_t length, uint32_t* outCount, uint32_t timeoutMs) {
    return ksd::Shielded(KSD_ERR_WRITE, [&] { return Write(port, data, length, outCount, timeoutMs); });
}
