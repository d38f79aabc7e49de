#pragma once
// What every entry point does on failure: set the thread's last error and return 0.
#include <cstdint>

#include "ksd.h"
#include "platform/lasterror.hpp"
#include "platform/shield.hpp"

namespace ksd {

inline uint32_t Fail(uint32_t code) {
    PlatformSetLastError(code);
    return 0;
}

// Runs an entry point's body; nothing thrown crosses the C boundary. An allocation failure
// reports KSD_ERR_NO_RESOURCES, anything else the entry point's own failure code.
template <class Body>
auto Shielded(uint32_t codeOnFailure, Body&& body) noexcept {
    return platform::Shielded({KSD_ERR_NO_RESOURCES, codeOnFailure}, std::forward<Body>(body));
}

}  // namespace ksd
