/*
 * Checks that Trace writes to standard error only while the trace variable is set to something
 * other than empty or "0". A message without a line end gets one, and a message that already ends
 * in a line feed keeps just that one.
 */
#include "platform/trace.hpp"
#include "platform_test/support.hpp"

#include <gtest/gtest.h>

using platform_test::ScopedEnv;

namespace {

TEST(TraceTest, OffUnlessTheVariableSwitchesItOn) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    } cases[] = {
        {std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true},
    };
    for (const Case& c : cases) {
        // Each case sets or unsets the variable for its own iteration only, and restores it on
        // exit.
        ScopedEnv env(platform::kTraceVariable, c.value);
        EXPECT_EQ(platform::TraceEnabled(), c.on) << c.value.value_or("(unset)");
        testing::internal::CaptureStderr();
        platform::Trace("vCard2QDT() : %dms", 12);
        platform::Trace("line %s\n", "two");
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.on ? "vCard2QDT() : 12ms\nline two\n" : "");
    }
}

}  // namespace
