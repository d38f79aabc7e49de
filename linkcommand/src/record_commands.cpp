// Record and synchronisation commands of the public API.
#include <cstring>

#include "command_args.hpp"
#include "connection.hpp"
#include "exec.hpp"
#include "guard.hpp"
#include "helpers.hpp"
#include "ksc.h"
#include "records.hpp"
#include "shared_area.hpp"

namespace {

// The sync-list selector, which maps to the sync-list command.
constexpr uint8_t kSyncListSelector = 7;
// The selector that maps to the deleted-list command.
constexpr uint8_t kDeletedListSelector = 4;
// The number of leading digits a time text must have; the read buffer needs room for more than
// these plus a terminator.
constexpr size_t kTimeDigits = 14;
constexpr uint32_t kMaxBody = 0xFFFF;  // the data length of a packet is 16 bits

// Every record must be writable before anything goes on the line, so that a bad record
// cannot leave a put half done.
bool RecordsFit(const KSCDBREC* records, uint32_t count, const ksc::SlotTable& table) {
    // Checks the size limit as well, so PutBody's own limit check should never trip once this
    // passes.
    for (uint32_t i = 0; i < count; ++i)
        if (!ksc::RecordFits(records[i], table) || ksc::BodySize(records[i], table) > kMaxBody) return false;
    return true;
}

// Requires the first 14 characters to be digits and ignores anything after them. A shorter string
// fails at its terminator, which is not a digit, before the check can read past it.
bool IsTimeText(const char* text) {
    if (!text) return false;
    for (size_t i = 0; i < kTimeDigits; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

extern "C" {

// Checks every record, announces the count, then sends one data packet per record until PutBody
// has moved position to count. The put count reports only acknowledged records.
uint32_t KSCPutRecordDataEx(KSCHANDLE handle, uint16_t appli, KSCDBREC* records, uint32_t count, uint32_t* put) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        // Cleared first so every early return reports nothing put.
        if (put) *put = 0;
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        const ksc::SlotTable* table = ksc::FindSlotTable(appli);
        // The put command announces the count in 16 bits.
        if (!records || count == 0 || count > 0xFFFF || !table || !RecordsFit(records, count, *table))
            return ksc::Fail(record, KSC_ERR_INVALID_PARAM);

        KSRVClearRecvInfo();
        ksc::CommandArgs& args = ksc::RunningArgs();
        args.records = records;
        args.count = count;
        ksc::Info().params.dwCount = count;  // the put command announces it
        // The answer to the command itself is checked by the put reply hook while position is
        // still 0.
        uint32_t ok = KSRVExecCommand(record, KSRV_CMD_PUT_RECORDS, appli, nullptr);
        while (ok && args.position < count) ok = ksc::ExecDataPacket(record, appli, nullptr);
        // Only what the organizer acknowledged counts: after a failure the record in flight
        // (refused, or its reply lost) has no id and is not reported as put.
        if (put) *put = args.stored;
        return ok;
    });
}

// A null record gives count 0, which the checks refuse.
uint32_t KSCPutRecordData(KSCHANDLE handle, uint16_t appli, KSCDBREC* record) {
    return ksc::Guard(handle,
                      [&]() -> uint32_t { return KSCPutRecordDataEx(handle, appli, record, record ? 1 : 0, nullptr); });
}

// Runs one get command and one reply packet per record, asking for records[done].wRecordId and
// parsing the answer into that same element in the caller's heap. It stops at the first failure,
// with read giving the count fetched.
uint32_t KSCGetRecordDataEx(KSCHANDLE handle, uint16_t appli, KSCDBREC* records, uint32_t count, KSCHEAP* heap,
                            uint32_t* read) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        if (read) *read = 0;
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        if (!records || count == 0 || !heap || !heap->Alloc || !heap->ReAlloc || !KSRVCheckAppliName(appli))
            return ksc::Fail(record, KSC_ERR_INVALID_PARAM);

        uint32_t done = 0;
        uint32_t ok = 1;
        while (ok && done < count) {
            KSRVClearRecvInfo();
            // The arguments are set again on every round after the receive state is cleared.
            ksc::CommandArgs& args = ksc::RunningArgs();
            args.records = records;
            args.position = done;
            args.heap = heap;
            ksc::Info().params.wRecordId = records[done].wRecordId;  // the get command asks for it
            // The reply packet is read only after the command is accepted, and the reply hook
            // parses it into records[done].
            ok = KSRVExecCommand(record, KSRV_CMD_GET_RECORD, appli, nullptr) && KSRVExecReplyPacket(record, appli);
            if (ok) ++done;
        }
        if (read) *read = done;
        return ok;
    });
}

uint32_t KSCGetRecordData(KSCHANDLE handle, uint16_t appli, KSCDBREC* record, KSCHEAP* heap) {
    return ksc::Guard(
        handle, [&]() -> uint32_t { return KSCGetRecordDataEx(handle, appli, record, record ? 1 : 0, heap, nullptr); });
}

// A null id list deletes every record of the application, whatever the count. Otherwise the ids go
// out in packets of at most kIdsPerPacket, built by the delete body hook until position reaches
// count. A non-null list with count 0 is refused.
uint32_t KSCDeleteRecordDataEx(KSCHANDLE handle, uint16_t appli, const uint32_t* ids, uint32_t count) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        if (!KSRVCheckAppliName(appli) || (ids && count == 0)) return ksc::Fail(record, KSC_ERR_INVALID_PARAM);
        KSRVClearRecvInfo();
        if (!ids) return KSRVExecCommand(record, KSRV_CMD_DELETE_ALL, appli, nullptr);

        ksc::CommandArgs& args = ksc::RunningArgs();
        args.ids = ids;
        args.count = count;
        uint32_t ok = KSRVExecCommand(record, KSRV_CMD_DELETE_LISTED, appli, nullptr);
        while (ok && args.position < count) ok = ksc::ExecDataPacket(record, appli, nullptr);
        return ok;
    });
}

uint32_t KSCDeleteRecordData(KSCHANDLE handle, uint16_t appli, uint32_t recordId) {
    // The address of the by-value id is valid for the whole call.
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCDeleteRecordDataEx(handle, appli, &recordId, 1); });
}

uint32_t KSCDeleteAllRecordData(KSCHANDLE handle, uint16_t appli) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCDeleteRecordDataEx(handle, appli, nullptr, 0); });
}

// The selector picks the command. The deleted list fills out5 and out6, and any other selector
// fills out1 and out2; for example, 4 uses out5/out6 and 7 uses out1/out2. The application is
// checked only for the sync list. ReceiveStream runs the command, and the list hook appends each
// packet's ids in the caller's heap.
uint32_t KSCGetSyncRecordListEx(KSCHANDLE handle, uint16_t appli, uint8_t selector, KSCHEAP* heap, uint32_t** out1,
                                uint32_t* out2, uint32_t** out3, uint32_t* out4, uint32_t** out5, uint32_t* out6) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        const uint16_t command = static_cast<uint16_t>(KSRVGetRecordTypeListCommad(selector));
        const bool deleted = command == KSRV_CMD_GET_DELETED_LIST;
        uint32_t** array = deleted ? out5 : out1;
        uint32_t* count = deleted ? out6 : out2;
        if (!heap || !heap->Alloc || !heap->ReAlloc || !array || !count || (!deleted && !KSRVCheckAppliName(appli)))
            return ksc::Fail(record, KSC_ERR_INVALID_PARAM);
        // Reset only after validation, so a refused call leaves the outputs untouched. The list
        // hook then grows the array from a null pointer and a zero count.
        for (uint32_t** out : {out1, out3, out5})
            if (out) *out = nullptr;
        for (uint32_t* out : {out2, out4, out6})
            if (out) *out = 0;

        KSRVClearRecvInfo();
        ksc::CommandArgs& args = ksc::RunningArgs();
        args.heap = heap;
        args.listedIds = array;
        args.listedCount = count;
        return ksc::ReceiveStream(record, command, appli);
    });
}

uint32_t KSCGetAllSyncRecordList(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, uint32_t** ids, uint32_t* count,
                                 uint32_t** out3, uint32_t* out4, uint32_t** out5, uint32_t* out6) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        return KSCGetSyncRecordListEx(handle, appli, kSyncListSelector, heap, ids, count, out3, out4, out5, out6);
    });
}

uint32_t KSCGetDeletedSyncRecordListEx(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, uint32_t** ids,
                                       uint32_t* count) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        // The ids and count go into the deleted-list slots; the sync-list outputs are null.
        return KSCGetSyncRecordListEx(handle, appli, kDeletedListSelector, heap, nullptr, nullptr, nullptr, nullptr,
                                      ids, count);
    });
}

uint32_t KSCGetDeletedSyncRecordList(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, uint32_t** ids, uint32_t* count) {
    return ksc::Guard(handle,
                      [&]() -> uint32_t { return KSCGetDeletedSyncRecordListEx(handle, appli, heap, ids, count); });
}

uint32_t KSCCleanUpSyncStateEx(KSCHANDLE handle, uint16_t, uint8_t, const uint32_t*, uint32_t) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        // Neither the application nor the ids go on the line: the organizer clears all of it.
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSRVClearRecvInfo();
        return KSRVExecCommand(cmd.Record(), KSRV_CMD_CLEAN_SYNC, 0, nullptr);
    });
}

uint32_t KSCCleanUpSyncState(KSCHANDLE handle, uint16_t appli, uint32_t recordId) {
    // The application and id are passed on but never reach the line.
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCCleanUpSyncStateEx(handle, appli, 0, &recordId, 1); });
}

uint32_t KSCCleanUpAllSyncState(KSCHANDLE handle, uint16_t appli) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCCleanUpSyncStateEx(handle, appli, 0, nullptr, 0); });
}

// The command runs first and the buffer is checked only after it. size must be at least 16: a size
// of 15 is refused as too small even when the buffer is null.
uint32_t KSCGetSyncTimeEx(KSCHANDLE handle, char* buffer, uint32_t size) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        KSRVClearRecvInfo();
        if (!KSRVExecCommand(record, KSRV_CMD_GET_SYNC_TIME, 0, nullptr)) return 0;
        const KSRVINFO& info = ksc::Info();
        if (!info.dwSysInfoValid) return ksc::Fail(record, KSC_ERR_INVALID_HANDLE);
        if (size <= kTimeDigits + 1) return ksc::Fail(record, KSC_ERR_BUFFER_TOO_SMALL);
        if (!buffer) return ksc::Fail(record, KSC_ERR_INVALID_PARAM);
        // Converts the stored BCD sync time into the caller's buffer.
        return KSRVBCD2TimeString(info.bySyncTime, buffer, size);
    });
}

uint32_t KSCGetSyncTime(KSCHANDLE handle, char* buffer, uint32_t size) {
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCGetSyncTimeEx(handle, buffer, size); });
}

// Sends the caller's text through the shared parameters. Only after the organizer accepts is the
// same text stored as BCD in bySyncTime.
uint32_t KSCSetSyncTimeEx(KSCHANDLE handle, const char* text) {
    return ksc::Guard(handle, [&]() -> uint32_t {
        ksc::Command cmd(handle);
        if (!cmd.Live()) return 0;
        KSC_COMM* record = cmd.Record();
        if (!IsTimeText(text)) return ksc::Fail(record, KSC_ERR_INVALID_PARAM);
        KSRVClearRecvInfo();
        ksc::Info().params.pParam = const_cast<char*>(text);
        if (!KSRVExecCommand(record, KSRV_CMD_SET_SYNC_TIME, 0, nullptr)) return 0;
        KSRVTimeString2BCD(text, ksc::Info().bySyncTime);
        return 1;
    });
}

uint32_t KSCSetSyncTime(KSCHANDLE handle, const char* text) {
    // Forwards to the Ex form unchanged.
    return ksc::Guard(handle, [&]() -> uint32_t { return KSCSetSyncTimeEx(handle, text); });
}

}  // extern "C"
