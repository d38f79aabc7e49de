// Backup and restore block by block over an open connection.
#include "loadstate/link_work.hpp"

#include <algorithm>
#include <memory>

#include "loadstate/link_texts.hpp"
#include "loadstate/time_stamps.hpp"

namespace loadstate {

namespace {

// Both callbacks are optional: without `cancelled` the work is never cancelled, and without
// `progress` nothing is reported.
bool Cancelled(const LinkWork& work) {
    return work.cancelled && work.cancelled();
}

void Progress(const LinkWork& work, size_t done, size_t expected) {
    if (work.progress) work.progress(done, expected);
}

}  // namespace

// A cancel gives only the table's text, and a timeout gets its own sentence. Every other code
// reads "what: text".
LinkOutcome LinkFailure(uint32_t code, const std::string& what) {
    if (code == KSC_ERR_CANCELLED) return {false, code, LinkErrorText(code)};
    if (code == KSC_ERR_TIMEOUT) return {false, code, "the organizer stopped answering while " + what};
    return {false, code, what + ": " + LinkErrorText(code)};
}

// Asks for one block per call until `dwState` is no longer KSC_BACKUP_MORE. `control` persists
// across calls because it carries the link's state between them. Cancellation is checked before
// each block. On failure the blocks taken so far stay in the image, but the outcome reports the
// failure.
BackupResult TakeBackup(KSCHANDLE handle, const LinkWork& work) {
    BackupResult result;
    BackupImage& image = result.image;
    image.date = LocalStamp();
    KSCBACKUP control{};
    do {
        if (Cancelled(work)) {
            result.outcome = LinkFailure(KSC_ERR_CANCELLED, "");
            return result;
        }
        // A heap per block: the bytes are copied out at once.
        std::unique_ptr<KSCHEAP, void (*)(KSCHEAP*)> heap(KSCHeapCreate(), KSCHeapDestroy);
        if (!heap) {
            result.outcome = {false, KSC_ERR_NO_MEMORY, LinkErrorText(KSC_ERR_NO_MEMORY)};
            return result;
        }
        if (!KSCBackUpAllDataGX(handle, heap.get(), &control)) {
            result.outcome =
                LinkFailure(KSCGetLastError(handle), "backing up block " + std::to_string(image.blocks.size() + 1));
            return result;
        }
        // Copied into the image before `heap` is destroyed at the end of this pass.
        image.blocks.emplace_back(static_cast<const char*>(control.lpBlockData), control.dwBlockLength);
        // Only the first block's word is kept.
        if (image.blocks.size() == 1) image.firstWord = control.dwFirstWord;
        // The organizer's first word is its block count; it only guides the progress.
        Progress(work, image.blocks.size(), std::max<size_t>(image.firstWord, image.blocks.size() + 1));
    } while (control.dwState == KSC_BACKUP_MORE);
    // The last report shows the work as complete whatever the first word promised.
    Progress(work, image.blocks.size(), image.blocks.size());
    return result;
}

// Sends the blocks in order with the total in `dwTotalBlocks` and passes no heap. It stops at the
// first failure or cancel; success returns a default-built outcome.
LinkOutcome RestoreBackup(KSCHANDLE handle, const BackupImage& image, const LinkWork& work) {
    KSCBACKUP control{};
    control.dwTotalBlocks = static_cast<uint32_t>(image.blocks.size());
    for (size_t i = 0; i < image.blocks.size(); ++i) {
        if (Cancelled(work)) return LinkFailure(KSC_ERR_CANCELLED, "");
        control.dwBlockLength = static_cast<uint32_t>(image.blocks[i].size());
        // The call only reads the block.
        control.lpBlockData = const_cast<char*>(image.blocks[i].data());
        if (!KSCRestoreAllDataGX(handle, nullptr, &control))
            return LinkFailure(KSCGetLastError(handle), "restoring block " + std::to_string(i + 1));
        Progress(work, i + 1, image.blocks.size());
    }
    return {};
}

}  // namespace loadstate
