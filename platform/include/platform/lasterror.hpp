#pragma once
// The thread's last-error value, one for the whole process.
#include <cstdint>

// The calling thread's last-error value, shared by every library and plug-in of the suite:
// it lives in the platform library alone, so each module sees the same value.
extern "C" {
__attribute__((visibility("default"))) uint32_t PlatformGetLastError(void);
__attribute__((visibility("default"))) void PlatformSetLastError(uint32_t code);
}
