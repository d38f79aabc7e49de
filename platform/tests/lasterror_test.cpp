/*
 * Checks that the platform's last-error value is kept per thread: a new thread starts at zero, and
 * a value it sets does not reach the thread that started it.
 */
#include "platform/lasterror.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(LastErrorTest, OneValuePerThread) {
    PlatformSetLastError(0x10000105u);
    uint32_t seenByOther = 1;
    std::thread other([&] {
        seenByOther = PlatformGetLastError();
        PlatformSetLastError(0x10000201u);
    });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(PlatformGetLastError(), 0x10000105u);
}

}  // namespace
