#pragma once
// The protocol library's process-wide area, taken once when this library is loaded.
#include "ksrv.h"

namespace ksc {

KSRVINFO& Info();

}  // namespace ksc
