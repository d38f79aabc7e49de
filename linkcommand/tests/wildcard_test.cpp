/*
 * Checks ksc::MatchesNoCase against a table: * matches any run, even an empty one, ? matches one
 * character, the whole name must match, and case is ignored, also for the non-ASCII bytes.
 */
#include "wildcard.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MatchesNoCase, Table) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"KSRV*.so", "KSRvComm.so", true},
        {"KSRV*.so", "ksrvcomm.SO", true},
        {"KSRV*.so", "KSRV.so", true},
        {"KSRV*.so", "KSRvComm.so.1", false},
        {"KSRV*.so", "libKSRvComm.so", false},
        {"KSRV*.so", "KSR.so", false},
        {"KSRV*.so", "KSRvA.so.so", true},
        {"K?RV*", "KSRV", true},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"\xC9T*", "\xE9t\xE9", true},
    };
    // The message names the failing pattern and name.
    for (const auto& c : cases)
        EXPECT_EQ(ksc::MatchesNoCase(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
