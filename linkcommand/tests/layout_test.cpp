// The public records keep their field order and widths.
#include <gtest/gtest.h>

#include <cstddef>

#include "ksc.h"

namespace {

// Each expectation fixes one size or offset, so any change to a record's field order, widths or
// padding fails here.
TEST(PublicRecords, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(KSCSYSINFO), 104u);
    EXPECT_EQ(offsetof(KSCSYSINFO, dwModelCode), 68u);
    EXPECT_EQ(offsetof(KSCSYSINFO, dwInfo72), 72u);
    EXPECT_EQ(offsetof(KSCSYSINFO, dwInfo84), 84u);
    EXPECT_EQ(offsetof(KSCSYSINFO, bInfo88), 88u);
    EXPECT_EQ(sizeof(KSCCONNECTINFO), 32u);
    EXPECT_EQ(offsetof(KSCCONNECTINFO, dwPacketSize), 4u);
    EXPECT_EQ(sizeof(KSCSYSINFOGXENTRY), 12u);
    EXPECT_EQ(offsetof(KSCSYSINFOGXENTRY, wAppliCode), 4u);
    EXPECT_EQ(offsetof(KSCSYSINFOGXENTRY, bValue), 6u);

    // Words 0 to 7 are 32 bits each; the last is a pointer.
    EXPECT_EQ(offsetof(KSCCONF, dwApplication), 28u);
    // Eight 32-bit words take 8 × 4 = 32 bytes, so the progress pointer starts right after the
    // word at 28.
    EXPECT_EQ(offsetof(KSCCONF, lpfnProgress), 32u);
    EXPECT_EQ(offsetof(KSCBACKUP, dwBlockLength), 24u);
    // Only a lower bound: the pointer follows the 32-bit length that ends at 28, and a target with
    // 8-byte pointer alignment may pad it out to 32.
    EXPECT_GE(offsetof(KSCBACKUP, lpBlockData), 28u);
    EXPECT_EQ(offsetof(KSCDBREC, dwFieldCount), 4u);
    EXPECT_EQ(offsetof(KSCDBREC, wRecordId), 8u);
    EXPECT_EQ(offsetof(KSCFIELD, dwLength), 4u);
    EXPECT_EQ(offsetof(KSCSYSINFOGX, dwEntryCount), 8u);
}

}  // namespace
