/*
 * Declares the C entry points that load driver plug-ins into a list and the KSP port calls built
 * on that list. Loading nests from a whole directory down to one library, and freeing runs the
 * other way. The port calls load the list on first use, and closing a port unloads it again.
 */
#pragma once
// Driver plug-ins: found beside this library, bound by entry name, kept in the shared list.
#include <cstdint>

#include "ksrv.h"
#include "platform/export.hpp"

extern "C" {
SUITE_EXPORT uint32_t LoadDrivers(KSP_LIST_DRIVER* list);
SUITE_EXPORT uint32_t LoadAllDrivers(KSP_LIST_DRIVER* list, const char* pattern, const char* directory);
SUITE_EXPORT uint32_t AddDriver(KSP_LIST_DRIVER* list, const char* path);
SUITE_EXPORT KSP_DRIVER* CreateDriver(const char* path);
SUITE_EXPORT void RemoveDriver(KSP_DRIVER* driver);
SUITE_EXPORT void FreeDrivers(KSP_LIST_DRIVER* list);

SUITE_EXPORT uint32_t KSPGetDriverCount(void);
SUITE_EXPORT KSP_COMM* KSPOpenPort(const char* mode);
SUITE_EXPORT uint32_t KSPClosePort(KSP_COMM* port);
SUITE_EXPORT uint32_t KSPSetBaudRate(KSP_COMM* port, uint32_t rate);
SUITE_EXPORT uint32_t KSPPortInitialize(KSP_COMM* port);
SUITE_EXPORT uint32_t KSPBreakComm(KSP_COMM* port);
SUITE_EXPORT uint32_t KSPSetConfig(KSP_COMM* port, const KSP_CONFIG* config);
SUITE_EXPORT uint32_t KSPGetConfig(KSP_COMM* port, KSP_CONFIG* config);
}
