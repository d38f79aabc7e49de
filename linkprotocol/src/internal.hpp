#pragma once
// Helpers shared by the sources of the protocol library; nothing here is exported.
#include <atomic>
#include <cstdint>

#include "ksrv.h"
#include "platform/shield.hpp"
#include "rv_link_timings.hpp"

namespace ksrv {

// The process-wide shared area.
KSRVINFO& Info();

// Deadlines measured on the replaceable clock. A span of KSRV_INFINITE never passes, so an
// unlimited time-out cannot turn into a deadline that has already gone by.
void StartDeadline(KSRV_DEADLINE& deadline, uint32_t spanMs);
bool DeadlinePassed(const KSRV_DEADLINE& deadline);
// Milliseconds until a deadline passes (0 once passed; unlimited stays unlimited).
uint32_t Remaining(const KSRV_DEADLINE& deadline);

// Deadline A bounds the echo and the wait for a reply's header. An unlimited A hands that
// bound to B, so that a reply that never comes still ends the exchange at the read time-out.
bool ReplyDeadlineAPassed();
bool BothReplyDeadlinesPassed();

// Fields that KSRVBreakComm reads or writes from another thread.
inline std::atomic_ref<uint32_t> BreakFlag(KSP_COMM* port) {
    return std::atomic_ref<uint32_t>(port->dwBreak);
}
inline std::atomic_ref<uint32_t> StateWord(KSP_COMM* port) {
    return std::atomic_ref<uint32_t>(port->dwState);
}

// Little-endian and big-endian 16-bit fields of a packet.
inline constexpr uint32_t kHeaderEnd = KSRV_HEADER_SIZE;

inline uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t ReadBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void WriteBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Stores a port-level code in the record's port (when there is one) and its public mapping
// in the record, or as the thread's last error when there is no record.
void FailRecord(KSC_COMM* record, uint32_t portCode);

// Live-port registry: a port is live from Init to KSRVClosePort.
void RegisterPort(KSP_COMM* port);
void UnregisterPort(KSP_COMM* port);

// One log line for `length` bytes of a packet (the dump never reads past them).
void WriteLogLine(KSP_COMM* port, const uint8_t* packet, uint32_t length, uint32_t type, uint32_t code);

// KSRVReadData with the count as a reference: 1 only when all wanted bytes arrived.
uint32_t ReadInto(KSP_COMM* port, uint8_t* buffer, uint32_t wanted, uint32_t& got);
// One driver write; on failure the port error is the driver's code.
bool DriverWrite(KSP_COMM* port, const uint8_t* data, uint32_t length, uint32_t timeoutMs, uint32_t& count);

// Every exported function runs its body through a guard, so that no C++ exception reaches a C
// caller: an allocation failure fails the call with KSP_ERROR_NO_MEMORY, anything else with
// KSP_ERROR_INTERNAL, as the thread's last error and, for a function that works on a live
// port or a connection record, in that port (which is left idle) or record too.
inline constexpr platform::EscapeCodes kEscapeCodes{KSP_ERROR_NO_MEMORY, KSP_ERROR_INTERNAL};
void NoteEscape(KSP_COMM* port, uint32_t code) noexcept;
void NoteEscape(KSC_COMM* record, uint32_t code) noexcept;

template <class Body>
auto Guard(Body&& body) noexcept {
    return platform::Shielded(kEscapeCodes, std::forward<Body>(body));
}

template <class Owner, class Body>
auto Guard(Owner* owner, Body&& body) noexcept {
    return platform::ShieldedWith(
        kEscapeCodes, [owner](uint32_t code) noexcept { NoteEscape(owner, code); }, std::forward<Body>(body));
}

}  // namespace ksrv
