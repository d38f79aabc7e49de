#pragma once
// The two hooks through which the protocol library asks this library for data-packet bodies
// and hands it the data of received packets. Both work on the running command's parameters.
#include "ksrv.h"

namespace ksc {

void InstallHooks(KSRVINFO& info);

// Most ids in one data packet of a listed delete (2076 bytes of ids).
constexpr uint32_t kIdsPerPacket = 1038;

}  // namespace ksc
