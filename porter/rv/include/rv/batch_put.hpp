#pragma once
// The batch put: a run of records in one put command, each record's storing still seen as it
// happens.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ksc.h"

namespace rv {

struct RunOutcome {
    bool ok = false;            // every record of the run was stored
    uint32_t error = 0;         // KSCGetLastError after a failed put
    std::vector<uint16_t> ids;  // the organizer's ids of the records stored: the first ids.size() of the run
};

// Puts the run with one KSCPutRecordDataEx. A put stops at its first failure, so the records
// stored are always the run's first ones, each with its id written into it. onStored(n) is
// called on this thread whenever the first n records are known to be stored: as the next
// record starts on the line (through the connection's progress callback, which this call
// borrows and gives back) and once more when the call has returned.
RunOutcome PutRun(KSCHANDLE connection, uint16_t application, std::span<KSCDBREC> run,
                  const std::function<void(size_t stored)>& onStored);

}  // namespace rv
