#pragma once
// The organizer's system information: parsed into the caller's record, and the parts later
// commands need (synchronisation time, GX view) kept in the shared area.
#include <cstdint>
#include <span>

#include "ksc.h"
#include "ksrv.h"

namespace ksc {

// Fills the record from the reply data field by field while data remains and keeps the
// clock and GX data. 0 with the public error set when memory is short.
uint32_t KeepSystemInfo(KSC_COMM* record, KSCSYSINFO* info, std::span<const uint8_t> data);

// Copies the kept GX view into the caller's record, the entries into the caller's heap.
uint32_t CopySystemInfoGX(KSC_COMM* record, KSCHEAP& heap, KSCSYSINFOGX& info);

}  // namespace ksc
