// KSDOpen, KSDClose and the per-port watcher thread.
#include <poll.h>
#include <system_error>

#include "entry.hpp"
#include "mode.hpp"
#include "platform/trace.hpp"
#include "port.hpp"

namespace {

constexpr int kWatcherEndMs = 2000;

// The unlock command's packet: SOH, command 0x0003, 7 data bytes. In a session recording its
// 7 code bytes and the 2-byte checksum that would give them away are masked.
constexpr uint8_t kUnlockPacketStart[] = {0x01, 0x00, 0x03, 0x07, 0x00};
constexpr size_t kUnlockSecretBytes = 9;

uint32_t CodeOf(platform::OpenError error) {
    switch (error) {
        case platform::OpenError::NotFound:
            return KSD_ERR_NO_DEVICE;
        case platform::OpenError::PermissionDenied:
        case platform::OpenError::InUse:
            return KSD_ERR_ACCESS;
        default:
            return KSD_ERR_OPEN;
    }
}

// Collects the line errors the device counts. Linux reports them as counters rather than
// events, so the thread wakes when the device hangs up (to take the last counts) and when
// the port closes. The waits have no deadline and so do not involve the clock.
void Watch(_tagKSD_PORT* port) {
    const platform::Wake closing[] = {{&port->closingEvent, false}};
    const platform::TransferWaits waits(closing);
    const platform::Deadline noLimit(platform::Deadline::kNoLimit);
    std::unique_lock guard(port->lock);
    bool deviceGone = false;
    for (;;) {
        guard.unlock();
        const platform::TransferResult woke =
            deviceGone ? platform::AwaitWake(noLimit, waits) : port->device.AwaitHangUp(noLimit, waits);
        guard.lock();
        port->lineErrors |= port->device.TakeLineErrors();
        if (woke.end != platform::TransferEnd::HungUp) break;  // the close, or a failed wait
        deviceGone = true;
    }
    guard.unlock();
    port->watcherEnded.Set();
}

KSDHANDLE Open(const char* modeText) {
    _tagKSD_MODE mode;
    if (!ksd::ParseMode(modeText, &mode)) {
        ksd::Fail(KSD_ERR_NO_DEVICE);
        return nullptr;
    }
    auto port = std::make_unique<_tagKSD_PORT>();
    if (!port->SignalsValid()) {
        ksd::Fail(KSD_ERR_NO_RESOURCES);
        return nullptr;
    }
    platform::OpenFailure failure;
    if (!port->device.Open(mode.portName, &failure)) {
        platform::Trace("KSRvComm: %s", failure.message.c_str());
        ksd::Fail(CodeOf(failure.error));
        return nullptr;
    }
    const platform::LineSettings settings{mode.baudRate,
                                          mode.dataBits,
                                          static_cast<platform::Parity>(mode.parity),
                                          static_cast<platform::StopBits>(mode.stopBits),
                                          /*dtr=*/true,
                                          /*rts=*/true};
    if (!port->device.Configure(settings) || !port->device.Purge(platform::Queues::Both)) {
        ksd::Fail(KSD_ERR_SETTINGS);
        return nullptr;
    }
    port->lineErrors |= port->device.TakeLineErrors();
    port->device.MaskInRecording(kUnlockPacketStart, kUnlockSecretBytes);
    try {
        port->watcher = std::thread(Watch, port.get());
    } catch (const std::system_error&) {
        ksd::Fail(KSD_ERR_NO_RESOURCES);
        return nullptr;
    }
    return ksd::Register(std::move(port));
}

uint32_t Close(KSDHANDLE handle) {
    std::unique_ptr<_tagKSD_PORT> port = ksd::Unregister(handle);
    if (!port) return ksd::Fail(KSD_ERR_DEAD_HANDLE);
    // The watcher ends at the closing signal. Should it overrun, it is still waited for: the
    // plug-in may be unloaded right after this call, and a thread left running would run
    // unmapped code.
    bool released = true;
    pollfd ended{port->watcherEnded.Fd(), POLLIN, 0};
    if (poll(&ended, 1, kWatcherEndMs) != 1) released = false;
    port->watcher.join();
    {
        std::lock_guard guard(port->lock);
        port->device.Close();
    }
    port.reset();
    return released ? 1 : ksd::Fail(KSD_ERR_RELEASE);
}

}  // namespace

KSDHANDLE KSDOpen(const char* mode) {
    return ksd::Shielded(KSD_ERR_OPEN, [&] { return Open(mode); });
}

uint32_t KSDClose(KSDHANDLE port) {
    return ksd::Shielded(KSD_ERR_RELEASE, [&] { return Close(port); });
}
