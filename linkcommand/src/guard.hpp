#pragma once
// Every exported function runs its body through a guard, so that no C++ exception reaches a
// C caller. The KSC commands and the KSRV workers report in public codes: an allocation
// failure is KSC_ERR_NO_MEMORY, anything else KSC_ERR_FAILED, stored in the connection when
// the handle is live and else as the thread's last error. The driver loader and the KSP
// forwarding entries report in protocol codes, as their callers map them: KSP_ERROR_NO_MEMORY
// or KSP_ERROR_INTERNAL, as the thread's last error and in a live port (left idle).
#include <cstdint>
#include <utility>

#include "ksc.h"
#include "ksrv.h"
#include "platform/shield.hpp"

namespace ksc {

inline constexpr platform::EscapeCodes kPublicEscape{KSC_ERR_NO_MEMORY, KSC_ERR_FAILED};
inline constexpr platform::EscapeCodes kProtocolEscape{KSP_ERROR_NO_MEMORY, KSP_ERROR_INTERNAL};

void NoteEscape(KSC_COMM* record, uint32_t publicCode) noexcept;
void NotePortEscape(KSP_COMM* port, uint32_t protocolCode) noexcept;

template <class Body, class... Failed>
auto Guard(Body&& body, Failed... failed) noexcept {
    return platform::Shielded(kPublicEscape, std::forward<Body>(body), failed...);
}

template <class Body>
auto Guard(KSC_COMM* record, Body&& body) noexcept {
    return platform::ShieldedWith(
        kPublicEscape, [record](uint32_t code) noexcept { NoteEscape(record, code); }, std::forward<Body>(body));
}

template <class Body, class... Failed>
auto GuardPort(Body&& body, Failed... failed) noexcept {
    return platform::Shielded(kProtocolEscape, std::forward<Body>(body), failed...);
}

template <class Body>
auto GuardPort(KSP_COMM* port, Body&& body) noexcept {
    return platform::ShieldedWith(
        kProtocolEscape, [port](uint32_t code) noexcept { NotePortEscape(port, code); }, std::forward<Body>(body));
}

}  // namespace ksc
