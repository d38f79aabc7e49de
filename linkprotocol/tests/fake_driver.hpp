#pragma once
// A scripted far end for the protocol library: a driver bound into the driver list whose
// line is a byte queue. Every byte the PC writes is echoed back first (as the cable does),
// then the organizer script reacts to it. Waits go through the replaceable clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "ksrv.h"

namespace ksrvtest {

using Bytes = std::vector<uint8_t>;

// The library's shared area.
KSRVINFO* Info();

// Builds a packet with its checksum.
Bytes MakePacket(uint8_t kind, uint16_t code, const Bytes& data = {});
Bytes Answer(uint16_t code);

class FakeDriver {
public:
    FakeDriver();
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // Bytes the organizer sends (they arrive after whatever is queued).
    void Queue(const Bytes& bytes);
    // Everything the PC wrote, in order.
    Bytes Written();
    // Called on the exchange thread after each PC write (echo already queued).
    std::function<void(const uint8_t* data, uint32_t length)> onWrite;
    // Called on the exchange thread at the start of each driver read.
    std::function<void()> onRead;
    // Called on the writing thread before each write goes out.
    std::function<void(uint32_t length)> beforeWrite;
    // Written bytes are echoed unless this is cleared.
    bool echo = true;

    uint32_t baud = 0;
    int purges = 0;
    uint32_t bytesRead = 0;
    // Every driver time-out a read was given.
    std::set<uint32_t> readTimeouts;
    int breaks = 0;
    bool openFails = false;
    uint32_t openError = 0;

    // The binding to put into the shared area's driver list.
    KSP_DRIVER binding{};

    // Driver entry points.
    static void* Open(const char* mode);
    static uint32_t SetBaudRate(void* port, uint32_t baud);
    static uint32_t Close(void* port);
    static uint32_t Cleanup(void* port);
    static uint32_t PortInitialize(void* port);
    static uint32_t Break(void* port);
    static uint32_t Read(void* port, void* buffer, uint32_t size, uint32_t wanted, uint32_t* count, uint32_t timeoutMs);
    static uint32_t Write(void* port, const void* data, uint32_t length, uint32_t* count, uint32_t timeoutMs);
    static uint32_t Config(uint32_t, uint32_t, uint32_t);
    static uint32_t Information(char* text, uint32_t maxChars);
    static uint32_t Descriptor(char* text, uint32_t maxChars);

private:
    bool TakeBreak();
    std::mutex mutex_;
    std::deque<uint8_t> incoming_;
    Bytes written_;
    int breakFd_ = -1;
    int dataFd_ = -1;
};

// The organizer's side of the link, driven by what the PC writes: it answers 00 05 with 00 16,
// collects the PC's packets and lets the test answer each one.
class Organizer {
public:
    explicit Organizer(FakeDriver& line);
    // Reply to each complete packet the PC writes (index counts packets from 0).
    std::function<void(const Bytes& packet, int index)> onPacket;
    // Sends a 00 05 and, once the PC answers 00 16, the given bytes.
    void StartLinkThen(const Bytes& afterLink);
    // Whether the organizer answers the PC's 00 05.
    bool answerLink = true;
    std::vector<Bytes> packets;
    int linkRequests = 0;

private:
    void Feed(const uint8_t* data, uint32_t length);
    FakeDriver& line_;
    Bytes pending_;
    Bytes afterLink_;
    bool waitingForAccept_ = false;
};

// Binds the fake driver as the only driver of the list and resets the link state; restores
// the list and the real clock at the end.
class BoundDriver {
public:
    explicit BoundDriver(FakeDriver& driver);
    ~BoundDriver();

private:
    KSRVINFO* info_ = nullptr;
    KSP_DRIVER* slot_[1] = {};
};

}  // namespace ksrvtest
