#pragma once
// What every entry point does on failure: set the thread's last error and return 0.
#include <cstdint>
#include <new>

#include "ksd.h"
#include "platform/lasterror.hpp"

namespace ksd {

inline uint32_t Fail(uint32_t code) {
    PlatformSetLastError(code);
    return 0;
}

// Runs an entry point's body; nothing thrown crosses the C boundary.
template <class Body>
auto Shielded(uint32_t codeOnFailure, Body body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        Fail(KSD_ERR_NO_RESOURCES);
    } catch (...) {
        Fail(codeOnFailure);
    }
    return {};
}

}  // namespace ksd
