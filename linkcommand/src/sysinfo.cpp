// The organizer's system information: parsed into the caller's record, and the parts later commands need kept.
#include "sysinfo.hpp"

#include <cstring>

#include "connection.hpp"
#include "shared_area.hpp"

namespace ksc {
uint32_t KeepSystemInfo(KSC_COMM* record, KSCSYSINFO* info, std::span<const uint8_t> data) {
    // A null info fails before anything is cleared, so the data kept from an earlier reply stays
    // intact.
    if (!info) return Fail(record, KSC_ERR_INVALID_PARAM);
    KSRVINFO& shared = Info();
    // The record, the shared clock bytes and the GX word are cleared first, so any field the reply
    // is too short to reach reads as zero.
    std::memset(info, 0, sizeof *info);
    info->dwSize = KSC_SYSINFO_SIZE;
    std::memset(shared.bySyncTime, 0, sizeof shared.bySyncTime);
    shared.dwGXSystem = 0;

    const size_t n = data.size();
    // Each field is taken only if the data reaches its last byte. The model code and dwInfo72 are
    // little-endian.
    if (n >= 2) info->dwModelCode = static_cast<uint32_t>(data[0] | (data[1] << 8));
    if (n >= 4) info->dwInfo72 = static_cast<uint32_t>(data[2] | (data[3] << 8));
    if (n >= 5) info->bInfo88 = data[4];
    if (n >= 6) info->dwInfo84 = data[5];
    if (n >= 13) std::memcpy(shared.bySyncTime, data.data() + 6, 7);
    // Unlike the fields above, the GX word is big-endian: bytes 0xAB, 0xCD give 0xABCD.
    if (n >= 15) shared.dwGXSystem = static_cast<uint32_t>((data[13] << 8) | data[14]);

    // The bytes after the first 15 form 3-byte entries, and a trailing partial group is dropped.
    // For example, 22 bytes give (22-15)/3 = 2 entries.
    const uint32_t entries = n > 15 ? static_cast<uint32_t>((n - 15) / 3) : 0;
    KSCSYSINFOGXENTRY* kept = nullptr;
    if (entries) {
        kept = static_cast<KSCSYSINFOGXENTRY*>(KSRVMalloc(entries * sizeof(KSCSYSINFOGXENTRY)));
        // On failure the previous entry array and count stay in the shared area.
        if (!kept) return Fail(record, KSC_ERR_NO_MEMORY);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* group = data.data() + 15 + 3 * i;
            kept[i].dwSize = KSC_SYSINFOGX_ENTRY_SIZE;
            // Each entry is a big-endian application code followed by one value byte.
            kept[i].wAppliCode = static_cast<uint16_t>((group[0] << 8) | group[1]);
            kept[i].bValue = group[2];
        }
    }
    // The old array is released only after the new one is fully built.
    KSRVFree(shared.pGXEntries);
    shared.pGXEntries = kept;
    shared.dwGXEntryCount = entries;
    // Marks the shared view as filled, which CopySystemInfoGX requires.
    shared.dwSysInfoValid = 1;
    return 1;
}

uint32_t CopySystemInfoGX(KSC_COMM* record, KSCHEAP& heap, KSCSYSINFOGX& info) {
    std::memset(&info, 0, sizeof info);
    const KSRVINFO& shared = Info();
    // Until a system-info reply has been kept, the call fails with the invalid-handle error.
    if (!shared.dwSysInfoValid) return Fail(record, KSC_ERR_INVALID_HANDLE);
    KSCSYSINFOGXENTRY* entries = nullptr;
    // With no entries, lpEntries stays null and no heap block is taken.
    if (shared.dwGXEntryCount) {
        const size_t bytes = shared.dwGXEntryCount * sizeof(KSCSYSINFOGXENTRY);
        // The entries are copied into the caller's heap, so the record does not point into the
        // shared array that a later reply replaces.
        entries = static_cast<KSCSYSINFOGXENTRY*>(heap.Alloc(&heap, bytes));
        if (!entries) return Fail(record, KSC_ERR_NO_MEMORY);
        std::memcpy(entries, shared.pGXEntries, bytes);
    }
    info.dwSize = KSC_SYSINFOGX_SIZE;
    info.dwSystemWord = shared.dwGXSystem;
    info.dwEntryCount = shared.dwGXEntryCount;
    info.lpEntries = entries;
    return 1;
}

}  // namespace ksc
