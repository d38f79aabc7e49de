#pragma once
// Small exported helpers of the record commands.
#include <cstdint>

#include "platform/export.hpp"

extern "C" {
// 1 for an application code that has a slot table.
SUITE_EXPORT uint32_t KSRVCheckAppliName(uint16_t appli);
// The list command of a selector: 0x23 (deleted list) for 4, else 0x22.
SUITE_EXPORT uint32_t KSRVGetRecordTypeListCommad(uint8_t selector);
// The clean-up command of a selector: always 0x33.
SUITE_EXPORT uint32_t KSRVSetRecordTypeListCommad(uint8_t selector);
// 1 for a supported command code, the command acceptance 0xF100 and the data acceptance 0xF200.
SUITE_EXPORT uint32_t KSRVCheckProcClass(uint16_t code);
}
