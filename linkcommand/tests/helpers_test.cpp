// The small exported helpers of the record commands.
#include "helpers.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Helpers, ApplicationCodesWithASlotTable) {
    // The nine codes that have slot tables are accepted, while neighbours such as 0x0111, 0x0203
    // and 0x3801 are refused.
    for (uint16_t code : {0x0110, 0x0200, 0x0201, 0x0202, 0x0300, 0x3100, 0x3500, 0x3800, 0x3900})
        EXPECT_EQ(KSRVCheckAppliName(code), 1u) << std::hex << code;
    for (uint16_t code : {0x0000, 0x0111, 0x0203, 0x0400, 0x3800 + 1, 0xFFFF})
        EXPECT_EQ(KSRVCheckAppliName(code), 0u) << std::hex << code;
}

TEST(Helpers, ListAndCleanUpCommandsOfASelector) {
    // Only selector 4 maps to list command 0x23. Every other selector tested gives 0x22, and the
    // clean-up command is 0x33 for all of them.
    EXPECT_EQ(KSRVGetRecordTypeListCommad(4), 0x23u);
    for (uint8_t selector : {0, 1, 7, 255}) {
        EXPECT_EQ(KSRVGetRecordTypeListCommad(selector), 0x22u);
        EXPECT_EQ(KSRVSetRecordTypeListCommad(selector), 0x33u);
    }
}

TEST(Helpers, ProcClass) {
    const struct {
        uint16_t code;
        uint32_t valid;
    } cases[] = {{0x01, 1},   {0x02, 1},   {0x04, 1},   {0x05, 0},   {0x0E, 1},   {0x11, 1},   {0x12, 0},
                 {0x25, 1},   {0x34, 1},   {0x35, 0},   {0xF0, 1},   {0xF1, 1},   {0xF2, 0},   {0xF100, 1},
                 {0xF101, 0}, {0xF10F, 0}, {0xF200, 1}, {0xF201, 0}, {0xF282, 0}, {0x1234, 0}, {0xFFFF, 0}};
    // Accepted and refused codes are placed side by side, such as 0x04 and 0x05 or 0xF100 and
    // 0xF101, so a range that is too wide fails.
    for (const auto& c : cases) EXPECT_EQ(KSRVCheckProcClass(c.code), c.valid) << std::hex << c.code;
}

}  // namespace
