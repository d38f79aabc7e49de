// Small exported helpers of the record commands: application codes, list and clean-up commands.
#include "helpers.hpp"

#include <algorithm>
#include <array>

#include "guard.hpp"
#include "ksrv.h"
#include "records.hpp"

extern "C" {

uint32_t KSRVCheckAppliName(uint16_t appli) {
    // The answer is 1 only when FindSlotTable finds a table for the code, so any unknown
    // application code gives 0.
    return ksc::Guard([&]() -> uint32_t { return ksc::FindSlotTable(appli) ? 1 : 0; });
}

uint32_t KSRVGetRecordTypeListCommad(uint8_t selector) {
    // Only selector 4 picks the deleted list; every other value, including the sync-list selector
    // 7 used by the record commands, falls to the sync list.
    return ksc::Guard([&]() -> uint32_t { return selector == 4 ? KSRV_CMD_GET_DELETED_LIST : KSRV_CMD_GET_SYNC_LIST; });
}

// The selector is unnamed and ignored, so every selector maps to the same command.
uint32_t KSRVSetRecordTypeListCommad(uint8_t) {
    return ksc::Guard([&]() -> uint32_t { return KSRV_CMD_CLEAN_DELETED; });
}

uint32_t KSRVCheckProcClass(uint16_t code) {
    return ksc::Guard([&]() -> uint32_t {
        // The nineteen plain command codes accepted in the zero class; the lookup below is a
        // linear search.
        static constexpr std::array<uint16_t, 19> kCommands{
            KSRV_CMD_WAIT_CONNECTION, KSRV_CMD_SYSTEM_INFO,   KSRV_CMD_UNLOCK,           KSRV_CMD_CLOSE,
            KSRV_CMD_BACKUP,          KSRV_CMD_RESTORE,       KSRV_CMD_PUT_RECORDS,      KSRV_CMD_SET_SYNC_TIME,
            KSRV_CMD_GET_ALL_RECORDS, KSRV_CMD_GET_SYNC_LIST, KSRV_CMD_GET_DELETED_LIST, KSRV_CMD_GET_RECORD,
            KSRV_CMD_GET_CHANGED,     KSRV_CMD_DELETE_ALL,    KSRV_CMD_DELETE_LISTED,    KSRV_CMD_CLEAN_DELETED,
            KSRV_CMD_CLEAN_SYNC,      KSRV_CMD_GET_SYNC_TIME, KSRV_CMD_SET_BAUD};
        // The high byte picks the class, and any other class gives 0. For example, 0x0123 masks to
        // 0x0100 and lands in the default case, even though its low byte might match a table
        // entry.
        switch (code & 0xFF00) {
            case 0x0000:
                // The bool comparison becomes 1 or 0.
                return std::find(kCommands.begin(), kCommands.end(), code) != kCommands.end();
            case 0xF100:
                return code == KSRV_REPLY_COMMAND_OK;
            case 0xF200:
                return code == KSRV_REPLY_DATA_OK;
            default:
                return 0;
        }
    });
}

}  // extern "C"
