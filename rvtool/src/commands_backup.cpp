// backup and restore: the organizer's whole memory as an image file.
#include <iostream>
#include <memory>

#include "commands.hpp"
#include "file_io.hpp"
#include "link_session.hpp"
#include "loadstate/backup_image.hpp"
#include "loadstate/files.hpp"
#include "loadstate/link_work.hpp"
#include "ui/ui.hpp"

namespace rvtool {

using namespace loadstate;

// Checks the operands, the output name and that the output can be written before the port is
// opened, so a finished backup is not lost for want of a writable file. "-" is refused as an
// output. The image is filled in inside the link session and written only after the session has
// ended.
int RunBackup(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    if (!inv.operands.empty()) return Usage("backup takes no operands (the image goes to -o FILE)");
    if (!inv.output || inv.output->empty() || *inv.output == "-") return Usage("backup needs -o FILE.img");
    std::string reason;
    if (!CanWriteBeside(*inv.output, &reason)) return Fail(reason);
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;

    BackupImage image;
    Outcome outcome =
        RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {true, "rvtool backup"}, [&](LinkSession& session) {
            BackupResult backup = TakeBackup(session.Handle(), BlockWork(session, "Backing up: block "));
            if (!backup.outcome.ok) return Outcome{false, backup.outcome.reason};
            image = std::move(backup.image);
            // The organizer's model code is stored in the image so that a later restore can
            // compare it.
            image.model = session.SystemInfo().dwModelCode;
            return Outcome{};
        });
    if (!outcome.ok) return Fail(outcome.message);

    std::string bytes = EncodeImage(image);
    if (!WriteWholeFile(*inv.output, bytes, &reason)) return Fail(reason);
    // Payload is the encoded size minus the fixed header and four bytes per block. For example,
    // three blocks encoded to header + 3012 bytes report 3000.
    size_t payload = bytes.size() - kImageHeaderSize - 4 * image.blocks.size();
    std::cerr << "rvtool: backed up " << payload << " bytes in " << image.blocks.size() << " blocks from model "
              << ModelText(image.model) << " to " << *inv.output << "\n";
    return kExitOk;
}

int RunRestore(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    if (inv.operands.size() != 1) return Usage("restore takes one image file or snapshot");
    const std::string& path = inv.operands[0];
    // A snapshot operand is handled entirely by `RunSnapshotRestore`; only otherwise is the
    // operand read as an image file.
    if (std::optional<int> status = RunSnapshotRestore(context, path)) return *status;
    // The whole image is checked before the port is opened: a damaged one never reaches
    // the organizer.
    std::string reason;
    std::optional<std::string> bytes = ReadWholeFile(path, &reason);
    if (!bytes) return Fail(reason);
    std::optional<BackupImage> image = DecodeImage(*bytes, &reason);
    if (!image) return Fail(path + ": " + reason + "; nothing was sent");
    // --yes skips the question. A refusal returns exit status 1 and leaves the organizer
    // untouched.
    if (!inv.yes && !Confirm("Restore " + path + " (model " + ModelText(image->model) + ", made " + image->date +
                             ")? Everything on the organizer is replaced."))
        return Fail("nothing restored");
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;

    Outcome outcome =
        RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {true, "rvtool restore"}, [&](LinkSession& session) {
            // The model is compared inside the session before `RestoreBackup` sends any block, so
            // an image of another model is never written.
            uint32_t model = session.SystemInfo().dwModelCode;
            if (model != image->model)
                return Outcome{false, "the image is of model " + ModelText(image->model) + " but the organizer is " +
                                          ModelText(model) + "; nothing was sent"};
            LinkOutcome restored = RestoreBackup(session.Handle(), *image, BlockWork(session, "Restoring: block "));
            return Outcome{restored.ok, restored.reason};
        });
    if (!outcome.ok) return Fail(outcome.message);
    std::cerr << "rvtool: restored " << path << "\n";
    return kExitOk;
}

}  // namespace rvtool
