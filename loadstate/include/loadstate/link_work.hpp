#pragma once
// The link operations shared by rvtool and porter: the organizer's whole memory backed up
// into an image, and an image restored, block by block over an open connection.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ksc.h"
#include "loadstate/backup_image.hpp"

namespace loadstate {

// What the caller watches a long operation with; either may be empty. cancelled() is asked
// between blocks (a cancel during a call is the caller's KSCBreak); progress gets the blocks
// done and the blocks expected so far.
struct LinkWork {
    std::function<bool()> cancelled;
    std::function<void(size_t done, size_t expected)> progress;
};

// How a link operation ended. On failure, the code of the call that failed
// (KSC_ERR_CANCELLED after a cancel) and one line saying what failed and why.
struct LinkOutcome {
    bool ok = true;
    uint32_t error = KSC_ERR_NONE;
    std::string reason;
};

// A failed call in words: "the organizer stopped answering while backing up block 3",
// "backing up block 3: <the code's text>", or the cancel's text.
LinkOutcome LinkFailure(uint32_t code, const std::string& what);

struct BackupResult {
    LinkOutcome outcome;
    BackupImage image;  // complete when outcome.ok; dated with the PC's local time
};

// Every block of the organizer's backup, until its last. The model is not set (the caller
// has the system information).
BackupResult TakeBackup(KSCHANDLE handle, const LinkWork& work);
// Every block of the image, with the boundaries the organizer used. The caller checks the
// model first.
LinkOutcome RestoreBackup(KSCHANDLE handle, const BackupImage& image, const LinkWork& work);

}  // namespace loadstate
