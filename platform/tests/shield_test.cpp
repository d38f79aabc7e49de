// The shield around exported functions: what a thrown exception becomes, and the test hook.
#include "platform/shield.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// Going by the cases below, the first code is reported for an allocation failure and the second
// for anything else thrown.
constexpr platform::EscapeCodes kCodes{0x10000101u, 0x100002FFu};

TEST(ShieldTest, BodyResultPassesThroughUntouched) {
    PlatformSetLastError(7);
    EXPECT_EQ(platform::Shielded(kCodes, [] { return 42u; }), 42u);
    // A body that returns leaves the last error just as it was before the call.
    EXPECT_EQ(PlatformGetLastError(), 7u);
}

TEST(ShieldTest, EscapesBecomeTheFailureResultAndTheLastError) {
    struct Case {
        const char* why;
        void (*thrower)();
        uint32_t code;
    };
    const Case cases[] = {
        {"an allocation failure reports out of memory", [] { throw std::bad_alloc(); }, 0x10000101u},
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer ends the process on a failed allocation instead of throwing
        {"a vector too large for memory is an allocation failure too",
         [] { std::vector<char>(1).reserve(std::vector<char>().max_size()); }, 0x10000101u},
#endif
        {"a standard exception is an internal error", [] { throw std::runtime_error("x"); }, 0x100002FFu},
        {"a thrown non-exception is an internal error", [] { throw 5; }, 0x100002FFu},
    };
    // The address gives the body a non-null result, so a null handle can only come from the shield
    // catching a throw.
    static int object;
    for (const Case& c : cases) {
        PlatformSetLastError(0);
        // No failure value is given, so a pointer result falls back to null.
        void* handle = platform::Shielded(kCodes, [&]() -> void* {
            c.thrower();
            return &object;
        });
        EXPECT_EQ(handle, nullptr) << c.why;
        EXPECT_EQ(PlatformGetLastError(), c.code) << c.why;
    }
}

TEST(ShieldTest, ChosenFailureValueAndVoidBodies) {
    // The third argument picks the value returned when the body throws, in place of the default.
    EXPECT_EQ(platform::Shielded(
                  kCodes, []() -> uint32_t { throw std::bad_alloc(); }, 0xFFFFFFFFu),
              0xFFFFFFFFu);
    PlatformSetLastError(0);
    // A void body returns nothing, yet a throw still sets the last error.
    platform::Shielded(kCodes, [] { throw std::runtime_error("x"); });
    EXPECT_EQ(PlatformGetLastError(), 0x100002FFu);
}

TEST(ShieldTest, TestHookThrowsInTheChosenShieldOnly) {
    int ran = 0;
    auto body = [&] { return ++ran; };
    // Lets one shield pass by and makes the next one throw before its body runs. That is why the
    // counter skips no number and the failed call returns 0.
    platform::testing::ThrowInNextShield(platform::Escape::OutOfMemory, 1);
    EXPECT_EQ(platform::Shielded(kCodes, body), 1) << "the first shield is skipped";
    EXPECT_EQ(platform::Shielded(kCodes, body), 0) << "the second one throws";
    EXPECT_EQ(PlatformGetLastError(), 0x10000101u);
    EXPECT_EQ(platform::Shielded(kCodes, body), 2) << "the request is used up";
    EXPECT_EQ(ran, 2);
}

}  // namespace
