#include "hooks.hpp"

#include <cstring>
#include <span>

#include "connection.hpp"
#include "ksc.h"
#include "records.hpp"
#include "shared_area.hpp"
#include "sysinfo.hpp"

namespace ksc {
namespace {

std::span<const uint8_t> PacketData(const uint8_t* packet, uint32_t length) {
    if (!packet || length < KSRV_PACKET_OVERHEAD) return {};
    const uint32_t declared = KSRVGetRecvPacketDataSize(packet, length);
    const uint32_t available = length - KSRV_PACKET_OVERHEAD;
    return {packet + KSRV_HEADER_SIZE, declared < available ? declared : available};
}

bool IsAnswerPacket(const uint8_t* packet, uint32_t length) {
    return packet && length == KSRV_PACKET_OVERHEAD && packet[0] == KSRV_SOH;
}

uint8_t* CopyToPacketBuffer(const uint8_t* data, size_t length) {
    auto* block = static_cast<uint8_t*>(KSRVMalloc(static_cast<uint32_t>(length ? length : 1)));
    if (block && length) std::memcpy(block, data, length);
    return block;
}

uint32_t PutBody(KSC_COMM* record, uint16_t appli, uint8_t** data, uint32_t* length, uint32_t* last) {
    KSRV_CMDPARAM& params = Info().params;
    const SlotTable* table = FindSlotTable(appli);
    auto* records = static_cast<KSCDBREC*>(params.pParam);
    if (!table || !records || params.dwPosition >= params.dwCount || !RecordFits(records[params.dwPosition], *table))
        return Fail(record, KSC_ERR_INVALID_PARAM);
    const std::vector<uint8_t> body = SerializeRecord(records[params.dwPosition], *table);
    if (body.size() > 0xFFFF) return Fail(record, KSC_ERR_INVALID_PARAM);
    *data = CopyToPacketBuffer(body.data(), body.size());
    if (!*data) return Fail(record, KSC_ERR_NO_MEMORY);
    *length = static_cast<uint32_t>(body.size());
    ++params.dwPosition;
    *last = params.dwPosition == params.dwCount ? 1 : 0;
    return 1;
}

uint32_t DeleteBody(KSC_COMM* record, uint8_t** data, uint32_t* length, uint32_t* last) {
    KSRV_CMDPARAM& params = Info().params;
    const auto* ids = static_cast<const uint32_t*>(params.pParam);
    if (!ids || params.dwPosition >= params.dwCount) return Fail(record, KSC_ERR_INVALID_PARAM);
    uint32_t n = params.dwCount - params.dwPosition;
    if (n > kIdsPerPacket) n = kIdsPerPacket;
    auto* body = static_cast<uint8_t*>(KSRVMalloc(n * 2));
    if (!body) return Fail(record, KSC_ERR_NO_MEMORY);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = ids[params.dwPosition + i];
        body[2 * i] = static_cast<uint8_t>(id & 0xFF);
        body[2 * i + 1] = static_cast<uint8_t>((id >> 8) & 0xFF);
    }
    params.dwPosition += n;
    *data = body;
    *length = n * 2;
    *last = params.dwPosition == params.dwCount ? 1 : 0;
    return 1;
}

uint32_t RestoreBody(KSC_COMM* record, uint8_t** data, uint32_t* length, uint32_t* last) {
    auto* backup = static_cast<KSCBACKUP*>(Info().params.pParam);
    if (!backup) return Fail(record, KSC_ERR_INVALID_PARAM);
    *data = CopyToPacketBuffer(static_cast<const uint8_t*>(backup->lpBlockData), backup->dwBlockLength);
    if (!*data) return Fail(record, KSC_ERR_NO_MEMORY);
    *length = backup->dwBlockLength;
    *last = backup->dwBlocksDone + 1 >= backup->dwTotalBlocks ? 1 : 0;
    return 1;
}

uint32_t DataBody(KSC_COMM* record, uint16_t parameter, uint8_t** data, uint32_t* length, uint32_t* last) {
    *data = nullptr;
    *length = 0;
    *last = 1;
    switch (Info().header.wCommand) {
        case KSRV_CMD_PUT_RECORDS:
            return PutBody(record, parameter, data, length, last);
        case KSRV_CMD_DELETE_LISTED:
            return DeleteBody(record, data, length, last);
        case KSRV_CMD_RESTORE:
            return RestoreBody(record, data, length, last);
        default:
            return Fail(record, KSC_ERR_INVALID_PARAM);
    }
}

// The organizer's reply to a data packet of a put: the id it gave the record just sent, or
// (as a command-class acceptance with data) the ids of the records in order.
uint32_t PutReply(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t code) {
    KSRV_CMDPARAM& params = Info().params;
    auto* records = static_cast<KSCDBREC*>(params.pParam);
    const std::span<const uint8_t> data = PacketData(packet, length);
    if (params.dwPosition == 0) return IsAnswerPacket(packet, length) ? 1 : Fail(record, KSC_ERR_MALFORMED_PACKET);
    if ((code & 0xFF00) == 0xF100 && !data.empty()) {
        for (uint32_t i = 0; i < params.dwCount && 2 * i + 1 < data.size(); ++i)
            records[i].wRecordId = static_cast<uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
        return 1;
    }
    if (data.size() < 2) return Fail(record, KSC_ERR_MALFORMED_PACKET);
    records[params.dwPosition - 1].wRecordId = static_cast<uint16_t>(data[0] | (data[1] << 8));
    return 1;
}

// Appends the ids of one list packet to the caller's array in the caller's heap.
uint32_t ListReply(KSC_COMM* record, const uint8_t* packet, uint32_t length) {
    KSRV_CMDPARAM& params = Info().params;
    auto* heap = static_cast<KSCHEAP*>(params.hHeap);
    auto** array = static_cast<uint32_t**>(params.pResult[0]);
    auto* count = static_cast<uint32_t*>(params.pResult[1]);
    const std::span<const uint8_t> data = PacketData(packet, length);
    const uint32_t added = static_cast<uint32_t>(data.size() / 2);
    if (added == 0) return 1;
    auto* grown =
        static_cast<uint32_t*>(heap->ReAlloc(heap, *array, (static_cast<size_t>(*count) + added) * sizeof(uint32_t)));
    if (!grown) return Fail(record, KSC_ERR_NO_MEMORY);
    for (uint32_t i = 0; i < added; ++i)
        grown[*count + i] = static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8));
    *array = grown;
    *count += added;
    return 1;
}

uint32_t GetRecordReply(KSC_COMM* record, const uint8_t* packet, uint32_t length) {
    KSRV_CMDPARAM& params = Info().params;
    auto* records = static_cast<KSCDBREC*>(params.pParam);
    const SlotTable* table = FindSlotTable(Info().header.wParameter);
    if (!table) return Fail(record, KSC_ERR_INVALID_PARAM);
    if (!ParseRecord(PacketData(packet, length), *table, *static_cast<KSCHEAP*>(params.hHeap),
                     records[params.dwPosition]))
        return Fail(record, KSC_ERR_NO_MEMORY);
    return 1;
}

// One record of a streamed download: the caller's array grows by one record in its heap.
uint32_t StreamReply(KSC_COMM* record, const uint8_t* packet, uint32_t length) {
    KSRV_CMDPARAM& params = Info().params;
    const std::span<const uint8_t> data = PacketData(packet, length);
    if (data.empty()) return 1;  // the empty last block of an application without records
    const SlotTable* table = FindSlotTable(Info().header.wParameter);
    if (!table) return Fail(record, KSC_ERR_INVALID_PARAM);
    auto* heap = static_cast<KSCHEAP*>(params.hHeap);
    auto** array = static_cast<KSCDBREC**>(params.pParam);
    auto* grown = static_cast<KSCDBREC*>(
        heap->ReAlloc(heap, *array, (static_cast<size_t>(params.dwPosition) + 1) * sizeof(KSCDBREC)));
    if (!grown) return Fail(record, KSC_ERR_NO_MEMORY);
    *array = grown;
    if (!ParseRecord(data, *table, *heap, grown[params.dwPosition])) return Fail(record, KSC_ERR_NO_MEMORY);
    ++params.dwPosition;
    return 1;
}

uint32_t BackupReply(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t code) {
    KSRV_CMDPARAM& params = Info().params;
    auto* backup = static_cast<KSCBACKUP*>(params.pParam);
    auto* heap = static_cast<KSCHEAP*>(params.hHeap);
    std::span<const uint8_t> data = PacketData(packet, length);
    if (backup->dwBlocksDone == 0) {
        if (data.size() >= 2) backup->dwFirstWord = static_cast<uint32_t>(data[0] | (data[1] << 8));
        data = data.subspan(data.size() >= 2 ? 2 : data.size());
    }
    auto* block = static_cast<uint8_t*>(heap->Alloc(heap, data.size() ? data.size() : 1));
    if (!block) return Fail(record, KSC_ERR_NO_MEMORY);
    if (!data.empty()) std::memcpy(block, data.data(), data.size());
    backup->dwBlockCode = code == KSRV_BLOCK_LAST ? KSC_BACKUP_DONE : code;
    backup->dwBlockLength = static_cast<uint32_t>(data.size());
    backup->lpBlockData = block;
    ++backup->dwBlocksDone;
    backup->dwState = code == KSRV_BLOCK_LAST ? KSC_BACKUP_DONE : KSC_BACKUP_MORE;
    return 1;
}

uint32_t Reply(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t code) {
    switch (Info().header.wCommand) {
        case KSRV_CMD_WAIT_CONNECTION:
            // The organizer's first packet carries two data bytes and is not interpreted further.
            return length == 9 ? 1 : Fail(record, KSC_ERR_MALFORMED_PACKET);
        case KSRV_CMD_SYSTEM_INFO:
            return KeepSystemInfo(record, static_cast<KSCSYSINFO*>(Info().params.pParam), PacketData(packet, length));
        case KSRV_CMD_UNLOCK:
        case KSRV_CMD_CLOSE:
        case KSRV_CMD_SET_SYNC_TIME:
        case KSRV_CMD_DELETE_ALL:
        case KSRV_CMD_DELETE_LISTED:
        case KSRV_CMD_CLEAN_DELETED:
        case KSRV_CMD_CLEAN_SYNC:
            return IsAnswerPacket(packet, length) ? 1 : Fail(record, KSC_ERR_MALFORMED_PACKET);
        case KSRV_CMD_PUT_RECORDS:
            return PutReply(record, packet, length, code);
        case KSRV_CMD_GET_SYNC_LIST:
        case KSRV_CMD_GET_DELETED_LIST:
            return ListReply(record, packet, length);
        case KSRV_CMD_GET_RECORD:
            return GetRecordReply(record, packet, length);
        case KSRV_CMD_GET_ALL_RECORDS:
        case KSRV_CMD_GET_CHANGED:
            return StreamReply(record, packet, length);
        case KSRV_CMD_BACKUP:
            return BackupReply(record, packet, length, code);
        default:
            return 1;
    }
}

}  // namespace

void InstallHooks(KSRVINFO& info) {
    info.pfnDataBody = DataBody;
    info.pfnReply = Reply;
}

}  // namespace ksc
