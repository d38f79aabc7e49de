// The thread-local last-error value behind the exported C entry points.
#include "platform/lasterror.hpp"

namespace {
// One value per thread for the whole process: this library is the only one that holds it.
thread_local uint32_t lastError = 0;
}  // namespace

extern "C" uint32_t PlatformGetLastError(void) {
    return lastError;
}
extern "C" void PlatformSetLastError(uint32_t code) {
    lastError = code;
}
