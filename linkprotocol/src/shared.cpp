// The process-wide shared area, the allocator and the deadlines.
#include <cstdlib>

#include "internal.hpp"
#include "platform/clock.hpp"
#include "platform/lasterror.hpp"

namespace {

// Created with the library: zero except for the defaults the command library copies into
// every new connection.
KSRVINFO g_info = {
    0,                      // reserved word
    kRvLink.defaultReadMs,  // read time-out
    KSRV_INFINITE,          // write time-out
    5,                      // retry count
    0,                      // word 6
    4096,                   // packet size
    0,                      // word 7
    "%04d%02d%02d%02d%02d%02d",
    {0, 0, nullptr},
    "KSRV*.so",
    "KSRV%04d%02d%02d.log",
    {},
    nullptr,
    {},
    {},
    nullptr,
    nullptr,
    0,
    0,
    {},
    0,
    0,
    0,
    nullptr,
};

}  // namespace

namespace ksrv {

KSRVINFO& Info() {
    return g_info;
}

// Stores the current tick as the start and keeps spanMs unchanged. A span of KSRV_INFINITE makes
// DeadlinePassed and Remaining treat the deadline as one that never ends.
void StartDeadline(KSRV_DEADLINE& deadline, uint32_t spanMs) {
    deadline.dwStart = platform::TickMs();
    deadline.dwSpan = spanMs;
}

bool DeadlinePassed(const KSRV_DEADLINE& deadline) {
    if (deadline.dwSpan == KSRV_INFINITE) return false;
    // The unsigned subtraction gives the right elapsed time across a tick wrap-around. For
    // example, a start of 0xFFFFFF00 and a current tick of 0x100 give 0x200.
    return platform::TickMs() - deadline.dwStart >= deadline.dwSpan;
}

uint32_t Remaining(const KSRV_DEADLINE& deadline) {
    if (deadline.dwSpan == KSRV_INFINITE) return KSRV_INFINITE;
    const uint32_t elapsed = platform::TickMs() - deadline.dwStart;
    // Clamps at zero instead of wrapping. With a span of 10000, 2500 ms elapsed gives 7500, and
    // 12000 ms elapsed gives 0.
    return elapsed >= deadline.dwSpan ? 0 : deadline.dwSpan - elapsed;
}

// When deadline A is unlimited, deadline B decides in its place. A finite B therefore still ends
// the wait.
bool ReplyDeadlineAPassed() {
    const KSRV_LINK& link = g_info.link;
    if (link.deadlineA.dwSpan == KSRV_INFINITE) return DeadlinePassed(link.deadlineB);
    return DeadlinePassed(link.deadlineA);
}

bool BothReplyDeadlinesPassed() {
    // True only when A (or B standing in for it) and B have both passed. If both spans are
    // KSRV_INFINITE, it is never true.
    return ReplyDeadlineAPassed() && DeadlinePassed(g_info.link.deadlineB);
}

}  // namespace ksrv

extern "C" {

// Returns 0 for a null out-pointer. Otherwise it hands out the address of the single process-wide
// g_info, so every caller reads and writes the same structure.
SUITE_EXPORT uint32_t KSRVGetStructHandle(KSRVINFO** info) {
    return ksrv::Guard([&]() -> uint32_t {
        if (info == nullptr) return 0;
        *info = &g_info;
        return 1;
    });
}

SUITE_EXPORT void* KSRVMalloc(uint32_t size) {
    return ksrv::Guard([&]() -> void* {
        // The block is zero-filled. A size of zero is raised to one byte, so success never returns
        // null. Blocks from here, such as received packet copies, go back through KSRVFree.
        void* block = std::calloc(1, size == 0 ? 1 : size);
        if (block == nullptr) PlatformSetLastError(KSP_ERROR_NO_MEMORY);
        return block;
    });
}

SUITE_EXPORT void* KSRVRealloc(void* block, uint32_t size) {
    return ksrv::Guard([&]() -> void* {
        // A size of zero is raised to one byte, so the block is never freed by the call. If
        // std::realloc fails, the old block stays valid and null is returned.
        void* grown = std::realloc(block, size == 0 ? 1 : size);
        if (grown == nullptr) PlatformSetLastError(KSP_ERROR_NO_MEMORY);
        return grown;
    });
}

SUITE_EXPORT void KSRVFree(void* block) {
    ksrv::Guard([&] { std::free(block); });
}

}  // extern "C"
