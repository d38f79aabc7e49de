// The texts shown for the link's error codes.
#include <gtest/gtest.h>

#include "ksc.h"
#include "loadstate/link_texts.hpp"

namespace {

// Known codes give the table's text. An unknown code gives its number as 8 upper-case hex digits.
TEST(LinkTexts, TableTextsFollowWhatFailedAndUnknownCodesKeepTheirNumber) {
    struct Row {
        uint32_t code;
        const char* text;
        const char* reason;
    };
    const Row rows[] = {
        {KSC_ERR_CANCELLED, "the command was cancelled", "the table's text, in lower case after \"what: \""},
        {KSC_ERR_NO_MEMORY, "out of memory or resources", "rvtool's own out-of-memory outcome uses it too"},
        {0x100000EE, "unknown link error 0x100000EE", "no row: the number is what a bug report needs"},
    };
    for (const Row& row : rows) EXPECT_EQ(loadstate::LinkErrorText(row.code), row.text) << row.reason;
}

}  // namespace
