// The data-body and reply hooks the protocol library calls, dispatched on the running command.
#include "hooks.hpp"

#include <cstring>
#include <span>

#include "command_args.hpp"
#include "connection.hpp"
#include "ksc.h"
#include "records.hpp"
#include "shared_area.hpp"
#include "sysinfo.hpp"

namespace ksc {
namespace {

// Gives the data part of a received packet, or an empty span when the packet is null or shorter
// than the fixed overhead. The length is the smaller of the declared size and the bytes actually
// received, so a header claiming more cannot reach past the buffer. For example, with 10 bytes
// past the overhead and a declared 12, the span holds 10 bytes, starting just after the header.
std::span<const uint8_t> PacketData(const uint8_t* packet, uint32_t length) {
    if (!packet || length < KSRV_PACKET_OVERHEAD) return {};
    const uint32_t declared = KSRVGetRecvPacketDataSize(packet, length);
    const uint32_t available = length - KSRV_PACKET_OVERHEAD;
    return {packet + KSRV_HEADER_SIZE, declared < available ? declared : available};
}

// A bare answer has exactly the overhead length (no data bytes) and starts with SOH.
bool IsAnswerPacket(const uint8_t* packet, uint32_t length) {
    return packet && length == KSRV_PACKET_OVERHEAD && packet[0] == KSRV_SOH;
}

// At least one byte is allocated, so a zero-length body still yields a non-null block and only a
// real allocation failure returns null.
uint8_t* CopyToPacketBuffer(const uint8_t* data, size_t length) {
    auto* block = static_cast<uint8_t*>(KSRVMalloc(static_cast<uint32_t>(length ? length : 1)));
    if (block && length) std::memcpy(block, data, length);
    return block;
}

// Builds the next put body from the record at args.position. The record is checked again against
// the table, and a body over 0xFFFF bytes is refused because the packet length is 16 bits.
// position moves only after the copy succeeds. With count 3, the third body leaves position at 3
// and sets last to 1.
uint32_t PutBody(KSC_COMM* record, uint16_t appli, uint8_t** data, uint32_t* length, uint32_t* last) {
    CommandArgs& args = RunningArgs();
    const SlotTable* table = FindSlotTable(appli);
    if (!table || !args.records || args.position >= args.count || !RecordFits(args.records[args.position], *table))
        return Fail(record, KSC_ERR_INVALID_PARAM);
    const std::vector<uint8_t> body = SerializeRecord(args.records[args.position], *table);
    if (body.size() > 0xFFFF) return Fail(record, KSC_ERR_INVALID_PARAM);
    *data = CopyToPacketBuffer(body.data(), body.size());
    if (!*data) return Fail(record, KSC_ERR_NO_MEMORY);
    *length = static_cast<uint32_t>(body.size());
    ++args.position;
    *last = args.position == args.count ? 1 : 0;
    return 1;
}

// Sends at most kIdsPerPacket ids per packet. With count 2000, the first packet carries 1038 ids
// (2076 bytes) with last 0, and the second carries the remaining 962 with last 1.
uint32_t DeleteBody(KSC_COMM* record, uint8_t** data, uint32_t* length, uint32_t* last) {
    CommandArgs& args = RunningArgs();
    if (!args.ids || args.position >= args.count) return Fail(record, KSC_ERR_INVALID_PARAM);
    uint32_t n = args.count - args.position;
    if (n > kIdsPerPacket) n = kIdsPerPacket;
    auto* body = static_cast<uint8_t*>(KSRVMalloc(n * 2));
    if (!body) return Fail(record, KSC_ERR_NO_MEMORY);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = args.ids[args.position + i];
        // Each id goes out as two bytes, low byte first, so only its low 16 bits reach the line.
        body[2 * i] = static_cast<uint8_t>(id & 0xFF);
        body[2 * i + 1] = static_cast<uint8_t>((id >> 8) & 0xFF);
    }
    args.position += n;
    *data = body;
    *length = n * 2;
    *last = args.position == args.count ? 1 : 0;
    return 1;
}

// Sends the caller's current block unchanged. dwBlocksDone is read but not advanced here. With
// dwTotalBlocks 3 and dwBlocksDone 2, 2 + 1 >= 3 marks this block as the last.
uint32_t RestoreBody(KSC_COMM* record, uint8_t** data, uint32_t* length, uint32_t* last) {
    const KSCBACKUP* backup = RunningArgs().backup;
    if (!backup) return Fail(record, KSC_ERR_INVALID_PARAM);
    *data = CopyToPacketBuffer(static_cast<const uint8_t*>(backup->lpBlockData), backup->dwBlockLength);
    if (!*data) return Fail(record, KSC_ERR_NO_MEMORY);
    *length = backup->dwBlockLength;
    *last = backup->dwBlocksDone + 1 >= backup->dwTotalBlocks ? 1 : 0;
    return 1;
}

// The outputs are first set to an empty final body, so a failing path never leaves them undefined.
// The body is then chosen by the running command, and parameter is the application code used by a
// put.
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
    CommandArgs& args = RunningArgs();
    const std::span<const uint8_t> data = PacketData(packet, length);
    // position 0 means no record body has been sent yet, so this is the answer to the put command
    // itself, and it must be a bare acceptance.
    if (args.position == 0) return IsAnswerPacket(packet, length) ? 1 : Fail(record, KSC_ERR_MALFORMED_PACKET);
    // A command-class acceptance with data carries ids as big-endian byte pairs, assigned to
    // records from index 0 until count or the data runs out. With 5 data bytes, i reaches 2 (5 < 5
    // fails), so two records get ids and stored becomes 2.
    if ((code & 0xFF00) == 0xF100 && !data.empty()) {
        uint32_t i = 0;
        for (; i < args.count && 2 * i + 1 < data.size(); ++i)
            args.records[i].wRecordId = static_cast<uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
        args.stored = i;
        return 1;
    }
    // Otherwise the first two bytes are the little-endian id of the record just sent, at position
    // - 1. This is the opposite byte order from the batch form above.
    if (data.size() < 2) return Fail(record, KSC_ERR_MALFORMED_PACKET);
    args.records[args.position - 1].wRecordId = static_cast<uint16_t>(data[0] | (data[1] << 8));
    // Marks every record up to the one just sent as acknowledged; KSCPutRecordDataEx reports this
    // count.
    args.stored = args.position;
    return 1;
}

// Appends the ids of one list packet to the caller's array in the caller's heap.
uint32_t ListReply(KSC_COMM* record, const uint8_t* packet, uint32_t length) {
    const CommandArgs& args = RunningArgs();
    KSCHEAP* heap = args.heap;
    uint32_t** array = args.listedIds;
    uint32_t* count = args.listedCount;
    const std::span<const uint8_t> data = PacketData(packet, length);
    // A trailing odd byte is ignored.
    const uint32_t added = static_cast<uint32_t>(data.size() / 2);
    // A packet without ids leaves the array and count untouched.
    if (added == 0) return 1;
    auto* grown =
        static_cast<uint32_t*>(heap->ReAlloc(heap, *array, (static_cast<size_t>(*count) + added) * sizeof(uint32_t)));
    // On failure the array and count keep the ids gathered so far.
    if (!grown) return Fail(record, KSC_ERR_NO_MEMORY);
    for (uint32_t i = 0; i < added; ++i)
        grown[*count + i] = static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8));
    *array = grown;
    *count += added;
    return 1;
}

// Parses the single reply of a get into records[position] using the caller's heap. The table comes
// from the running command's parameter, and any parse failure is reported as no memory.
uint32_t GetRecordReply(KSC_COMM* record, const uint8_t* packet, uint32_t length) {
    const CommandArgs& args = RunningArgs();
    const SlotTable* table = FindSlotTable(Info().header.wParameter);
    if (!table) return Fail(record, KSC_ERR_INVALID_PARAM);
    if (!ParseRecord(PacketData(packet, length), *table, *args.heap, args.records[args.position]))
        return Fail(record, KSC_ERR_NO_MEMORY);
    return 1;
}

// One record of a streamed download: the caller's array grows by one record in its heap.
uint32_t StreamReply(KSC_COMM* record, const uint8_t* packet, uint32_t length) {
    CommandArgs& args = RunningArgs();
    const std::span<const uint8_t> data = PacketData(packet, length);
    if (data.empty()) return 1;  // the empty last block of an application without records
    const SlotTable* table = FindSlotTable(Info().header.wParameter);
    if (!table) return Fail(record, KSC_ERR_INVALID_PARAM);
    KSCHEAP* heap = args.heap;
    auto* grown = static_cast<KSCDBREC*>(
        heap->ReAlloc(heap, *args.streamed, (static_cast<size_t>(args.position) + 1) * sizeof(KSCDBREC)));
    if (!grown) return Fail(record, KSC_ERR_NO_MEMORY);
    *args.streamed = grown;
    if (!ParseRecord(data, *table, *heap, grown[args.position])) return Fail(record, KSC_ERR_NO_MEMORY);
    // position counts the records kept and is the index for the next one.
    ++args.position;
    return 1;
}

// Hands one received backup block to the caller in a fresh allocation from its heap (at least one
// byte). On the first block only, a leading little-endian word is moved into dwFirstWord and
// stripped from the data.
uint32_t BackupReply(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t code) {
    KSCBACKUP* backup = RunningArgs().backup;
    KSCHEAP* heap = RunningArgs().heap;
    std::span<const uint8_t> data = PacketData(packet, length);
    if (backup->dwBlocksDone == 0) {
        if (data.size() >= 2) backup->dwFirstWord = static_cast<uint32_t>(data[0] | (data[1] << 8));
        data = data.subspan(data.size() >= 2 ? 2 : data.size());
    }
    auto* block = static_cast<uint8_t*>(heap->Alloc(heap, data.size() ? data.size() : 1));
    if (!block) return Fail(record, KSC_ERR_NO_MEMORY);
    if (!data.empty()) std::memcpy(block, data.data(), data.size());
    // The last-block code is reported as KSC_BACKUP_DONE; any other code passes through as
    // received.
    backup->dwBlockCode = code == KSRV_BLOCK_LAST ? KSC_BACKUP_DONE : code;
    backup->dwBlockLength = static_cast<uint32_t>(data.size());
    backup->lpBlockData = block;
    ++backup->dwBlocksDone;
    backup->dwState = code == KSRV_BLOCK_LAST ? KSC_BACKUP_DONE : KSC_BACKUP_MORE;
    return 1;
}

// Routes the data of a received packet to the handler of the running command.
uint32_t Reply(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t code) {
    switch (Info().header.wCommand) {
        case KSRV_CMD_WAIT_CONNECTION:
            // The organizer's first packet carries two data bytes and is not interpreted further.
            return length == 9 ? 1 : Fail(record, KSC_ERR_MALFORMED_PACKET);
        case KSRV_CMD_SYSTEM_INFO:
            // Fills the caller's structure that KSCGetSystemInfo stored in the running arguments.
            return KeepSystemInfo(record, RunningArgs().systemInfo, PacketData(packet, length));
        case KSRV_CMD_UNLOCK:
        case KSRV_CMD_CLOSE:
        case KSRV_CMD_SET_SYNC_TIME:
        case KSRV_CMD_DELETE_ALL:
        case KSRV_CMD_DELETE_LISTED:
        case KSRV_CMD_CLEAN_DELETED:
        case KSRV_CMD_CLEAN_SYNC:
            // These commands expect only a bare acceptance.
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
            // Commands not listed, such as the sync-time read or the baud change, accept any reply
            // here.
            return 1;
    }
}

}  // namespace

// Points the info's two hook fields at DataBody and Reply.
void InstallHooks(KSRVINFO& info) {
    info.pfnDataBody = DataBody;
    info.pfnReply = Reply;
}

}  // namespace ksc
