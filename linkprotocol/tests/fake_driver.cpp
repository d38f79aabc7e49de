/*
 * Stands in for the serial driver and the organizer in tests. The static entry points have no
 * object, so they reach the live FakeDriver through one global pointer that the constructor sets,
 * and only one instance can be current at a time. Bytes meant for the PC sit in a mutex-guarded
 * deque. One eventfd signals new data and another signals a break, so Read can block in the
 * replaceable clock's Poll until either fires. Organizer hooks onWrite, parses the PC's byte
 * stream into link pairs and packets, and queues replies; BoundDriver points the shared area's
 * driver list at the binding.
 */
#include "fake_driver.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.hpp"
#include "platform/lasterror.hpp"

namespace ksrvtest {

namespace {

// Set by the constructor and cleared by the destructor. Current dereferences it unchecked, so
// every entry point needs a live FakeDriver.
FakeDriver* g_current = nullptr;

FakeDriver& Current() {
    return *g_current;
}

}  // namespace

KSRVINFO* Info() {
    KSRVINFO* info = nullptr;
    KSRVGetStructHandle(&info);
    return info;
}

// Layout: kind, code high byte then low byte, data length low byte then high byte, the data, then
// a 16-bit sum low byte first. For example, Answer(0xF100) sums 0xF1+0x00+0x00+0x00 = 0xF1 and
// ends F1 00.
Bytes MakePacket(uint8_t kind, uint16_t code, const Bytes& data) {
    Bytes packet;
    // Five header bytes plus the two checksum bytes.
    packet.reserve(data.size() + 7);
    for (uint8_t byte : {kind, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code),
                         static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)}) {
        packet.push_back(byte);
    }
    for (uint8_t byte : data) packet.push_back(byte);
    uint16_t sum = 0;
    // Starts at index 1, so the kind byte is not summed; the sum wraps modulo 65536. With STX,
    // code 0xFFFF and data 41 42 43, the sum is FF+FF+03+00+41+42+43 = 0x2C7.
    for (size_t i = 1; i < packet.size(); ++i) sum = static_cast<uint16_t>(sum + packet[i]);
    packet.push_back(static_cast<uint8_t>(sum));
    packet.push_back(static_cast<uint8_t>(sum >> 8));
    return packet;
}

// A header-only SOH packet of 7 bytes carrying just the reply code.
Bytes Answer(uint16_t code) {
    return MakePacket(KSRV_SOH, code);
}

// Both eventfds are non-blocking, so TakeBreak and the drain in Read return at once when no signal
// is pending. Constructing a second instance takes over g_current.
FakeDriver::FakeDriver() {
    breakFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    dataFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    g_current = this;
    binding.pfnOpen = &Open;
    binding.pfnSetBaudRate = &SetBaudRate;
    binding.pfnClose = &Close;
    binding.pfnCleanup = &Cleanup;
    binding.pfnPortInitialize = &PortInitialize;
    binding.pfnBreak = &Break;
    binding.pfnRead = &Read;
    binding.pfnWrite = &Write;
    binding.pfnConfig = &Config;
    binding.pfnInformation = &Information;
    binding.pszDescriptor = const_cast<char*>("COM");
}

FakeDriver::~FakeDriver() {
    g_current = nullptr;
    close(breakFd_);
    close(dataFd_);
}

// The append happens under the lock and the signal after it. The signal wakes a Read that is
// blocked in Poll, and eventfd adds repeated signals into one counter.
void FakeDriver::Queue(const Bytes& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
    }
    uint64_t one = 1;
    (void)!write(dataFd_, &one, sizeof one);
}

// Returns a copy taken under the lock, so the caller can read it while the exchange thread keeps
// writing.
Bytes FakeDriver::Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

// Reading an eventfd resets its counter, so several Break calls before one check count as a single
// break. A failed non-blocking read means no break is pending.
bool FakeDriver::TakeBreak() {
    uint64_t value = 0;
    return read(breakFd_, &value, sizeof value) == sizeof value;
}

// The instance itself serves as the port handle. On the failure path, openError becomes the last
// error.
void* FakeDriver::Open(const char*) {
    if (Current().openFails) {
        PlatformSetLastError(Current().openError);
        return nullptr;
    }
    return g_current;
}

uint32_t FakeDriver::SetBaudRate(void*, uint32_t baud) {
    Current().baud = baud;
    return 1;
}

uint32_t FakeDriver::Close(void*) {
    return 1;
}

// Drops unread incoming bytes only; written_ and any pending break stay as they are.
uint32_t FakeDriver::Cleanup(void*) {
    FakeDriver& self = Current();
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.incoming_.clear();
    ++self.purges;
    return 1;
}

// Shares Cleanup's path, so it also increments purges.
uint32_t FakeDriver::PortInitialize(void* port) {
    return Cleanup(port);
}

// Only signals the eventfd; the next Read or Write consumes the signal and fails with
// KSRV_ERROR_CANCELLED.
uint32_t FakeDriver::Break(void*) {
    FakeDriver& self = Current();
    uint64_t one = 1;
    (void)!write(self.breakFd_, &one, sizeof one);
    return 1;
}

// The timeout is recorded and onRead runs before anything else. A zero timeout fails with
// KSRV_DRIVER_TIMEOUT even when bytes are queued.
uint32_t FakeDriver::Read(void*, void* buffer, uint32_t size, uint32_t wanted, uint32_t* count, uint32_t timeoutMs) {
    FakeDriver& self = Current();
    *count = 0;
    self.readTimeouts.insert(timeoutMs);
    if (self.onRead) self.onRead();
    if (timeoutMs == 0) {
        PlatformSetLastError(KSRV_DRIVER_TIMEOUT);
        return 0;
    }
    // A zero wanted means fill up to size. Reads can be partial: with 10 bytes queued and want 4,
    // it returns 4 and leaves 6.
    const uint32_t want = wanted != 0 ? wanted : size;
    for (;;) {
        // The break is checked before the data, so a pending break wins over bytes already queued.
        if (self.TakeBreak()) {
            PlatformSetLastError(KSRV_ERROR_CANCELLED);
            return 0;
        }
        {
            std::lock_guard<std::mutex> lock(self.mutex_);
            if (!self.incoming_.empty()) {
                uint32_t n = std::min<uint32_t>(want, static_cast<uint32_t>(self.incoming_.size()));
                std::copy_n(self.incoming_.begin(), n, static_cast<uint8_t*>(buffer));
                self.incoming_.erase(self.incoming_.begin(), self.incoming_.begin() + n);
                *count = n;
                self.bytesRead += n;
                return 1;
            }
        }
        // Draining resets the data counter so Poll blocks until the next Queue. The re-check below
        // catches bytes queued between the first check and the drain, whose signal the drain has
        // just consumed.
        uint64_t drained = 0;
        (void)!read(self.dataFd_, &drained, sizeof drained);
        {
            std::lock_guard<std::mutex> lock(self.mutex_);
            if (!self.incoming_.empty()) continue;
        }
        // KSRV_INFINITE maps to -1, which waits forever. The full timeout restarts on every pass,
        // and any non-zero result loops back to the break and data checks.
        pollfd fds[2] = {{self.breakFd_, POLLIN, 0}, {self.dataFd_, POLLIN, 0}};
        int ready =
            platform::CurrentClock().Poll(fds, 2, timeoutMs == KSRV_INFINITE ? -1 : static_cast<int>(timeoutMs));
        if (ready == 0) {
            PlatformSetLastError(KSRV_DRIVER_TIMEOUT);
            return 0;
        }
    }
}

// The timeout is ignored and the whole length is always taken. The echo is queued before onWrite
// runs, so the organizer's replies arrive after the echo.
uint32_t FakeDriver::Write(void*, const void* data, uint32_t length, uint32_t* count, uint32_t) {
    FakeDriver& self = Current();
    *count = 0;
    if (self.TakeBreak()) {
        PlatformSetLastError(KSRV_ERROR_CANCELLED);
        return 0;
    }
    if (self.beforeWrite) self.beforeWrite(length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    {
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.written_.insert(self.written_.end(), bytes, bytes + length);
    }
    if (self.echo) self.Queue(Bytes(bytes, bytes + length));
    *count = length;
    if (self.onWrite) self.onWrite(bytes, length);
    return 1;
}

// Reports 2 whatever the arguments are.
uint32_t FakeDriver::Config(uint32_t, uint32_t, uint32_t) {
    return 2;
}

uint32_t FakeDriver::Information(char* text, uint32_t maxChars) {
    return Descriptor(text, maxChars);
}

// A null text returns the needed length, 3. Otherwise it copies min(3, maxChars) characters and
// writes the terminator at text[n], so the buffer needs maxChars+1 bytes; with maxChars 2 it
// writes "CO" and returns 2.
uint32_t FakeDriver::Descriptor(char* text, uint32_t maxChars) {
    const char* name = "COM";
    uint32_t n = std::min<uint32_t>(3, maxChars);
    if (text == nullptr) return 3;
    std::memcpy(text, name, n);
    text[n] = '\0';
    return n;
}

// Replaces any earlier onWrite hook. The lambda captures this, so the Organizer must outlive every
// write made through the line.
Organizer::Organizer(FakeDriver& line) : line_(line) {
    line_.onWrite = [this](const uint8_t* data, uint32_t length) { Feed(data, length); };
}

// The organizer opens the link itself here; afterLink is queued only once Feed sees the PC's
// accept.
void Organizer::StartLinkThen(const Bytes& afterLink) {
    afterLink_ = afterLink;
    waitingForAccept_ = true;
    line_.Queue({0x00, KSRV_LINK_REQUEST});
}

// Bytes pile up in pending_ across writes, because one packet or pair may be split over several
// Write calls.
void Organizer::Feed(const uint8_t* data, uint32_t length) {
    pending_.insert(pending_.end(), data, data + length);
    for (;;) {
        if (pending_.empty()) return;
        if (pending_[0] == 0x00) {
            if (pending_.size() < 2) return;
            uint8_t code = pending_[1];
            pending_.erase(pending_.begin(), pending_.begin() + 2);
            // Any other code after 0x00 is consumed and ignored. A LINK_ACCEPT acts only once per
            // StartLinkThen, because it clears waitingForAccept_.
            if (code == KSRV_LINK_REQUEST) {
                ++linkRequests;
                if (answerLink) line_.Queue({0x00, KSRV_LINK_ACCEPT});
            } else if (code == KSRV_LINK_ACCEPT && waitingForAccept_) {
                waitingForAccept_ = false;
                line_.Queue(afterLink_);
            }
            continue;
        }
        if (pending_[0] == KSRV_SOH || pending_[0] == KSRV_STX) {
            if (pending_.size() < 5) return;
            // The data length sits little-endian at bytes 3-4, plus 7 framing bytes. For example,
            // 3 data bytes give a total of 10, and the loop waits until all 10 are pending.
            size_t total = static_cast<size_t>(pending_[3] | (pending_[4] << 8)) + 7;
            if (pending_.size() < total) return;
            Bytes packet(pending_.begin(), pending_.begin() + static_cast<long>(total));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(total));
            packets.push_back(packet);
            if (onPacket) onPacket(packet, static_cast<int>(packets.size()) - 1);
            continue;
        }
        // Any other leading byte is dropped one at a time until a known start byte lines up again.
        pending_.erase(pending_.begin());
    }
}

// The list has capacity 1 and points at this object's slot_, so the BoundDriver must outlive all
// library use of the list. Link, header, baud, callbacks and pCurrent are reset so that tests do
// not leak state into one another.
BoundDriver::BoundDriver(FakeDriver& driver) {
    KSRVGetStructHandle(&info_);
    slot_[0] = &driver.binding;
    info_->drivers.dwCapacity = 1;
    info_->drivers.dwCount = 1;
    info_->drivers.ppDrivers = slot_;
    info_->link = KSRV_LINK{};
    info_->header = KSRVPACKET{};
    info_->dwLastBaud = 0;
    info_->pfnReply = nullptr;
    info_->pfnDataBody = nullptr;
    info_->pCurrent = nullptr;
}

// Empties the list and unhooks any clock a test installed with SetClock, by passing nullptr.
BoundDriver::~BoundDriver() {
    info_->drivers = KSP_LIST_DRIVER{0, 0, nullptr};
    info_->pCurrent = nullptr;
    platform::SetClock(nullptr);
}

}  // namespace ksrvtest
