// GX extension commands: streamed downloads, multi-record put and delete, backup and restore.
#include "gx_commands.hpp"

#include <cstring>

#include "command_args.hpp"
#include "connection.hpp"
#include "exec.hpp"
#include "guard.hpp"
#include "helpers.hpp"
#include "ksrv.h"
#include "records.hpp"
#include "shared_area.hpp"
#include "sysinfo.hpp"

namespace {

// A heap qualifies when both allocation callbacks are set; its other members are not checked.
bool UsableHeap(const KSCHEAP* heap) {
    return heap && heap->Alloc && heap->ReAlloc;
}

// Word 2 at 0 starts a run whatever the state says; otherwise only "more" continues one.
bool StartsRun(const KSCBACKUP& backup) {
    return backup.dwBlocksDone == 0 || backup.dwState == KSC_BACKUP_START;
}
// A run in progress, with blocks done, must be in the start or the more state; any other state is
// refused. A caller must set dwBlocksDone back to 0 to begin a new run.
bool ValidState(const KSCBACKUP& backup) {
    return backup.dwBlocksDone == 0 || backup.dwState == KSC_BACKUP_START || backup.dwState == KSC_BACKUP_MORE;
}

// Pointer checks of the GX exports, after the handle test; the failure goes into the record.
uint32_t Refuse(KSCHANDLE handle) {
    // The handle has already passed the test here, so the code goes into the record and not into
    // the thread.
    KSRVSetLastError(handle, KSC_ERR_INVALID_PARAM);
    return 0;
}

// The handle is tested before the pointers, so a dead handle reports KSC_ERR_INVALID_HANDLE as the
// thread's error. The outputs are cleared before the exchange. The count is stored even on
// failure, so the caller sees the records received before the error.
uint32_t StreamRecords(KSCHANDLE handle, uint16_t command, uint16_t appli, KSCHEAP* heap, KSCDBREC** records,
                       uint32_t* count) {
    if (!ksc::TestHandle(handle)) return 0;
    if (!UsableHeap(heap) || !records || !count || !KSRVCheckAppliName(appli)) return Refuse(handle);
    ksc::Command cmd(handle);
    if (!cmd.Live()) return 0;
    KSC_COMM* record = cmd.Record();
    *records = nullptr;
    *count = 0;
    KSRVClearRecvInfo();
    ksc::CommandArgs& args = ksc::RunningArgs();
    args.heap = heap;
    args.streamed = records;
    const uint32_t ok = ksc::ReceiveStream(record, command, appli);
    *count = args.position;
    return ok;
}

}  // namespace

extern "C" {

uint32_t KSRVGetSystemInfoGX(KSCHANDLE handle, KSCHEAP* heap, KSCSYSINFOGX* info) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        if (!ksc::TestHandle(handle)) return 0;
        // Info is zeroed when it is given with an unusable heap, and the call is then refused.
        if (info && !UsableHeap(heap)) std::memset(info, 0, sizeof *info);
        if (!info || !UsableHeap(heap)) return Refuse(handle);
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        return ksc::CopySystemInfoGX(cmd.Record(), *heap, *info);
    });
}

uint32_t KSRVGetRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records, uint32_t* count) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        return StreamRecords(handle, KSRV_CMD_GET_ALL_RECORDS, appli, heap, records, count);
    });
}

uint32_t KSRVGetSyncRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records, uint32_t* count) {
    return ksc::Guard(
        handle, [&]() -> uint32_t { return StreamRecords(handle, KSRV_CMD_GET_CHANGED, appli, heap, records, count); });
}

// The handle test is left to Command, which fails with the thread's error on a dead handle.
uint32_t KSRVCleanUpDeleteRecordListGX(KSCHANDLE handle) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSRVClearRecvInfo();
        return KSRVExecCommand(cmd.Record(), KSRV_CMD_CLEAN_DELETED, 0, nullptr);
    });
}

// Only the first call of a run sends the backup command; each later call waits in the passive role
// for the organizer's next block. Every block taken is answered before the call returns.
uint32_t KSRVBackUpAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        if (!ksc::TestHandle(handle)) return 0;
        if (!UsableHeap(heap) || !backup || !ValidState(*backup)) return Refuse(handle);
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        // The caller's record changes only once a block has been taken and answered.
        KSCBACKUP pending = *backup;
        // A new run keeps only the caller's block code and starts every other field from zero.
        const bool start = StartsRun(pending);
        if (start) {
            pending = KSCBACKUP{};
            pending.dwSize = KSC_BACKUP_SIZE;
            pending.dwBlockCode = backup->dwBlockCode;
        }
        KSRVClearRecvInfo();
        ksc::CommandArgs& args = ksc::RunningArgs();
        args.backup = &pending;
        args.heap = heap;
        uint16_t code = KSRV_REPLY_FAILED;
        // Each later block comes after a handshake the organizer starts.
        uint32_t ok = start ? KSRVExecCommand(record, KSRV_CMD_BACKUP, 0, &code)
                            : ksc::ExecPassive(record, KSRV_CMD_BACKUP, &code);
        if (ok) ok = KSRVExecReplyPacket(record, 0);
        // A failed call leaves the caller's record as it was, so the same record can be passed
        // again.
        if (ok) *backup = pending;
        return ok;
    });
}

// Each call sends one block of the caller's data; only the first call of a run sends the restore
// command before it.
uint32_t KSRVRestoreAllDataGX(KSCHANDLE handle, KSCHEAP*, KSCBACKUP* backup) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        // The heap is not needed: restore only sends the caller's blocks.
        if (!ksc::TestHandle(handle)) return 0;
        // A block may hold at most 0xFFFF bytes, a non-empty block needs data, and a run needs at
        // least one block.
        if (!backup || !ValidState(*backup) || backup->dwTotalBlocks == 0 || backup->dwBlockLength > 0xFFFF ||
            (backup->dwBlockLength && !backup->lpBlockData))
            return Refuse(handle);
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        KSCBACKUP pending = *backup;
        const bool start = StartsRun(pending);
        if (start) {
            pending.dwSize = KSC_BACKUP_SIZE;
            pending.dwState = KSC_BACKUP_START;
            pending.dwBlocksDone = 0;
            pending.dwFirstWord = 0;
        }
        KSRVClearRecvInfo();
        ksc::RunningArgs().backup = &pending;
        uint32_t ok = start ? KSRVExecCommand(record, KSRV_CMD_RESTORE, 0, nullptr) : 1;
        // Whether this block is the last is decided before sending: with a total of 3 and 2 blocks
        // done, 3 >= 3 makes it last, and after success blocks done is 3 and the state is done.
        const bool last = pending.dwBlocksDone + 1 >= pending.dwTotalBlocks;
        uint16_t blockCode = 0;
        if (ok) ok = ksc::ExecDataPacket(record, 0, nullptr, &blockCode);
        if (!ok) return 0;
        ++pending.dwBlocksDone;
        // For a block that is not the last, the block code the packet went out with is kept in the
        // caller's record.
        pending.dwBlockCode = last ? KSC_BACKUP_DONE : blockCode;
        pending.dwState = last ? KSC_BACKUP_DONE : KSC_BACKUP_MORE;
        *backup = pending;
        return 1;
    });
}

// Each KSC GX call forwards to its KSRV counterpart under its own guard.
uint32_t KSCGetSystemInfoGX(KSCHANDLE handle, KSCHEAP* heap, KSCSYSINFOGX* info) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSRVGetSystemInfoGX(handle, heap, info); });
}

uint32_t KSCGetRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records, uint32_t* count) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSRVGetRecordDataGX(handle, appli, heap, records, count); });
}

uint32_t KSCGetSyncRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records, uint32_t* count) {
    return ksc::Guard(handle,
                      [&]() -> uint32_t { return KSRVGetSyncRecordDataGX(handle, appli, heap, records, count); });
}

// Forwards the records to the Ex put with null as the last argument.
uint32_t KSCPutRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCDBREC* records, uint32_t count) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCPutRecordDataEx(handle, appli, records, count, nullptr); });
}

uint32_t KSCDeleteRecordDataGX(KSCHANDLE handle, uint16_t appli, const uint32_t* ids, uint32_t count) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        // A listed delete only: without ids the plain delete would remove every record.
        if (!ksc::TestHandle(handle)) return 0;
        // A count of 0 is refused just like a null ids pointer, and the refusal goes into the
        // record.
        if (!ids || count == 0) return Refuse(handle);
        return KSCDeleteRecordDataEx(handle, appli, ids, count);
    });
}

uint32_t KSCCleanUpDeleteRecordListGX(KSCHANDLE handle) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSRVCleanUpDeleteRecordListGX(handle); });
}

uint32_t KSCBackUpAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSRVBackUpAllDataGX(handle, heap, backup); });
}

uint32_t KSCRestoreAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSRVRestoreAllDataGX(handle, heap, backup); });
}

}  // extern "C"
