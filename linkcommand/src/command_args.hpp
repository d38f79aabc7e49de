#pragma once
// The running command's arguments by type: what the data-body and reply hooks work on. The
// shared area's KSRV_CMDPARAM carries only what the protocol library's packet builders read
// (record count of a put, record id of a get, unlock code, time text).
#include <cstdint>

#include "ksc.h"

namespace ksc {

struct CommandArgs {
    KSCHEAP* heap = nullptr;           // get, lists, streamed downloads, backup: the caller's result heap
    KSCDBREC* records = nullptr;       // put: the records sent; get: the records filled
    KSCDBREC** streamed = nullptr;     // streamed download: the caller's array, grown by one record each
    const uint32_t* ids = nullptr;     // listed delete: the ids sent
    uint32_t** listedIds = nullptr;    // id lists: the caller's array, grown by each packet
    uint32_t* listedCount = nullptr;   // id lists: its count
    KSCBACKUP* backup = nullptr;       // backup, restore: the block in hand
    KSCSYSINFO* systemInfo = nullptr;  // system information: where the reply is kept
    uint32_t position = 0;             // put, listed delete, get, streamed download: records or ids done
    uint32_t count = 0;                // put, listed delete: records or ids in all
    uint32_t stored = 0;               // put: records the organizer acknowledged with their id
};

// The arguments of the command that runs now. One command runs at a time, under the connection
// lock; KSRVClearRecvInfo starts every command with empty arguments.
CommandArgs& RunningArgs();

}  // namespace ksc
