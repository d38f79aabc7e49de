// backup and restore: the organizer's whole memory as an image file.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

#include "backup_image.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "link_session.hpp"
#include "link_texts.hpp"
#include "time_stamps.hpp"
#include "ui/ui.hpp"

namespace rvtool {

namespace {

std::string ModelText(uint32_t model) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", model);
    return text;
}

int Percent(size_t done, size_t total) {
    return total == 0 ? 0 : static_cast<int>(std::min<size_t>(100, done * 100 / total));
}

}  // namespace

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
            image.model = session.SystemInfo().dwModelCode;
            image.date = LocalStamp();
            KSCBACKUP control{};
            do {
                if (session.Cancelled()) return CancelledOutcome();
                // A heap per block: the bytes are copied out at once.
                std::unique_ptr<KSCHEAP, void (*)(KSCHEAP*)> heap(KSCHeapCreate(), KSCHeapDestroy);
                if (!heap) return Outcome{false, LinkErrorText(KSC_ERR_NO_MEMORY)};
                if (!KSCBackUpAllDataGX(session.Handle(), heap.get(), &control))
                    return session.Failed("backing up block " + std::to_string(image.blocks.size() + 1));
                image.blocks.emplace_back(static_cast<const char*>(control.lpBlockData), control.dwBlockLength);
                if (image.blocks.size() == 1) image.firstWord = control.dwFirstWord;
                // The organizer's first word is its block count; it only guides the bar.
                size_t expected = std::max<size_t>(image.firstWord, image.blocks.size() + 1);
                session.SetProgress(Percent(image.blocks.size(), expected),
                                    "Backing up: block " + std::to_string(image.blocks.size()));
            } while (control.dwState == KSC_BACKUP_MORE);
            return Outcome{};
        });
    if (!outcome.ok) return Fail(outcome.message);

    std::string bytes = EncodeImage(image);
    if (!WriteWholeFile(*inv.output, bytes, &reason)) return Fail(reason);
    size_t payload = bytes.size() - kImageHeaderSize - 4 * image.blocks.size();
    std::cerr << "rvtool: backed up " << payload << " bytes in " << image.blocks.size() << " blocks from model "
              << ModelText(image.model) << " to " << *inv.output << "\n";
    return kExitOk;
}

int RunRestore(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    if (inv.operands.size() != 1) return Usage("restore takes one image file");
    const std::string& path = inv.operands[0];
    // The whole image is checked before the port is opened: a damaged one never reaches
    // the organizer.
    std::string reason;
    std::optional<std::string> bytes = ReadWholeFile(path, &reason);
    if (!bytes) return Fail(reason);
    std::optional<BackupImage> image = DecodeImage(*bytes, &reason);
    if (!image) return Fail(path + ": " + reason + "; nothing was sent");
    if (!inv.yes && !Confirm("Restore " + path + " (model " + ModelText(image->model) + ", made " + image->date +
                             ")? Everything on the organizer is replaced."))
        return Fail("nothing restored");
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;

    Outcome outcome =
        RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {true, "rvtool restore"}, [&](LinkSession& session) {
            uint32_t model = session.SystemInfo().dwModelCode;
            if (model != image->model)
                return Outcome{false, "the image is of model " + ModelText(image->model) + " but the organizer is " +
                                          ModelText(model) + "; nothing was sent"};
            KSCBACKUP control{};
            control.dwTotalBlocks = static_cast<uint32_t>(image->blocks.size());
            for (size_t i = 0; i < image->blocks.size(); ++i) {
                if (session.Cancelled()) return CancelledOutcome();
                control.dwBlockLength = static_cast<uint32_t>(image->blocks[i].size());
                control.lpBlockData = image->blocks[i].data();
                if (!KSCRestoreAllDataGX(session.Handle(), nullptr, &control))
                    return session.Failed("restoring block " + std::to_string(i + 1));
                session.SetProgress(
                    Percent(i + 1, image->blocks.size()),
                    "Restoring: block " + std::to_string(i + 1) + " of " + std::to_string(image->blocks.size()));
            }
            return Outcome{};
        });
    if (!outcome.ok) return Fail(outcome.message);
    std::cerr << "rvtool: restored " << path << "\n";
    return kExitOk;
}

}  // namespace rvtool
