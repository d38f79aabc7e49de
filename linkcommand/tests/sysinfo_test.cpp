// The system-information reply, read field by field while data remains.
#include "sysinfo.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared_area.hpp"

namespace {

// Fills info with 0xEE first, so any field the parser leaves untouched shows up as non-zero; each
// reply must report 1.
KSCSYSINFO Parse(const std::vector<uint8_t>& data) {
    KSC_COMM record{};
    KSCSYSINFO info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(ksc::KeepSystemInfo(&record, &info, data), 1u);
    return info;
}

TEST(SystemInformation, ShortReplyFillsWhatItHoldsAndZeroesTheRest) {
    // Byte 0 is the low byte of the model code (01 92 gives 0x9201) and bytes 2 and 3 give 0x1234
    // the same way.
    const KSCSYSINFO info = Parse({0x01, 0x92, 0x34, 0x12});
    EXPECT_EQ(info.dwSize, KSC_SYSINFO_SIZE);
    EXPECT_EQ(info.dwModelCode, 0x9201u);
    EXPECT_EQ(info.dwInfo72, 0x1234u);
    EXPECT_EQ(info.dwInfo84, 0u);
    EXPECT_EQ(info.bInfo88, 0);
    for (uint8_t byte : info.reserved4) EXPECT_EQ(byte, 0);
    for (uint8_t byte : info.reserved89) EXPECT_EQ(byte, 0);
    const KSRVINFO& shared = ksc::Info();
    // After a short reply the shared record is marked valid, while its clock and GX fields read
    // zero.
    EXPECT_EQ(shared.dwSysInfoValid, 1u);
    EXPECT_EQ(shared.dwGXEntryCount, 0u);
    EXPECT_EQ(shared.dwGXSystem, 0u);
    for (uint8_t byte : shared.bySyncTime) EXPECT_EQ(byte, 0);
}

TEST(SystemInformation, FullReplyKeepsClockAndGXEntries) {
    // model, word, byte 4, byte 5, clock (BCD), GX word (big-endian), two entries and a
    // trailing partial group that is not an entry.
    const KSCSYSINFO info = Parse({0x00, 0x92, 0x02, 0x00, 0x07, 0x08, 0x20, 0x01, 0x12, 0x31, 0x23, 0x59,
                                   0x58, 0xAB, 0xCD, 0x01, 0x10, 0x03, 0x38, 0x00, 0x09, 0x77, 0x66});
    EXPECT_EQ(info.dwModelCode, 0x9200u);
    EXPECT_EQ(info.dwInfo72, 2u);
    EXPECT_EQ(info.bInfo88, 7);
    EXPECT_EQ(info.dwInfo84, 8u);
    const KSRVINFO& shared = ksc::Info();
    const uint8_t clock[] = {0x20, 0x01, 0x12, 0x31, 0x23, 0x59, 0x58};
    EXPECT_EQ(std::memcmp(shared.bySyncTime, clock, 7), 0);
    EXPECT_EQ(shared.dwGXSystem, 0xABCDu);
    ASSERT_EQ(shared.dwGXEntryCount, 2u);

    KSC_COMM record{};
    KSCHEAP* heap = KSCHeapCreate();
    KSCSYSINFOGX gx{};
    // Copies the entries kept in the shared record by the previous KeepSystemInfo into an array
    // from the heap.
    ASSERT_EQ(ksc::CopySystemInfoGX(&record, *heap, gx), 1u);
    EXPECT_EQ(gx.dwSize, KSC_SYSINFOGX_SIZE);
    ASSERT_EQ(gx.dwEntryCount, 2u);
    // An entry's code is read high byte first: 01 10 gives 0x0110.
    EXPECT_EQ(gx.lpEntries[0].wAppliCode, 0x0110);
    EXPECT_EQ(gx.lpEntries[0].bValue, 3);
    EXPECT_EQ(gx.lpEntries[1].wAppliCode, 0x3800);
    EXPECT_EQ(gx.lpEntries[1].bValue, 9);
    KSCHeapDestroy(heap);
}

}  // namespace
