/*
 * Declares, with C linkage and the suite's export marker, the GX entry points for system
 * information, record and sync-record downloads into a caller's heap, clearing the deleted-record
 * list, and whole-data backup and restore.
 */
#pragma once
// Workers behind the GX exports; each tests the handle and holds the connection lock.
#include <cstdint>

#include "ksc.h"
#include "platform/export.hpp"

extern "C" {
SUITE_EXPORT uint32_t KSRVGetSystemInfoGX(KSCHANDLE handle, KSCHEAP* heap, KSCSYSINFOGX* info);
// records and count are out-parameters, with the records placed in the given heap.
SUITE_EXPORT uint32_t KSRVGetRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records,
                                          uint32_t* count);
SUITE_EXPORT uint32_t KSRVGetSyncRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records,
                                              uint32_t* count);
SUITE_EXPORT uint32_t KSRVCleanUpDeleteRecordListGX(KSCHANDLE handle);
// Backup and restore share the KSCBACKUP block structure.
SUITE_EXPORT uint32_t KSRVBackUpAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup);
SUITE_EXPORT uint32_t KSRVRestoreAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup);
}
