// The JEX branch of a Load.
#include "jex/jex_load.hpp"

#include "jex/category.hpp"
#include "jex/classify.hpp"
#include "jex/repacker_handoff.hpp"
#include "qdt/qdt_file.hpp"

namespace jex {
namespace {

constexpr uint32_t kDownloadRate = 38400;

}  // namespace

int RunJexLoad(CJexPort& port, qdt::CQdtFile& file, porter::CPorterUi& ui, const JexLoadRequest& request,
               bool* sameFile) {
    *sameFile = false;
    // The organizer is reset whenever something can still reach it: the port is open and
    // the line has not failed for good (after a hang-up a reset could only fail again).
    auto reset = [&] {
        if (port.IsOpen() && !port.LineBroken()) port.Reset();
    };
    auto resetAndFail = [&] {
        reset();
        return -1;
    };

    if (!port.ReceiveStartBlock()) return -1;
    std::string info;
    if (!port.ReceiveSystemInformation(info)) return -1;
    const ModelClass model = ClassifyModel(info);
    if (model == ModelClass::NotCompatible) {
        ui.Report(porter::kIdsNotCompatible);
        return -1;
    }
    if (model == ModelClass::NeedsUpdate) {
        ui.Report(porter::kIdsSystemUpdate);
        return -1;
    }
    const int modelClass = ClassNumber(model);

    if (request.programDownload && modelClass != 2) {
        reset();
        ui.Report(porter::kIdsProgramsNotSupported);
        return -1;
    }
    if (request.userFile && modelClass == 2) {
        reset();
        ui.Report(porter::kIdsUserFileNotSupported);
        return -1;
    }

    if (modelClass == 0) {
        const int memory = port.Memory();
        if (memory == 0) ui.Report(porter::kIdsNotEnoughMemory);
        if (memory != 1 || !port.SetBaud(kDownloadRate)) return resetAndFail();
    }

    if (request.programDownload) {
        const int sent = port.SendProgramFiles(file, sameFile);
        // After "SF" the transfer has reset the organizer itself; after a failed exchange the
        // link is gone and a reset would only wait for it.
        if (sent == 1 || (sent == 0 && !*sameFile)) reset();
        return sent;
    }

    int categoryIndex = -1;
    if (!ResolveCategory(port, file, ui, {modelClass != 0, request.destinationText, request.categoryText},
                         &categoryIndex))
        return resetAndFail();

    if (modelClass != 0) {
        // GX models take the box file the converter makes; its exchange ends with its own
        // "WSYS RESET".
        CRepackerHandOff converter(ui, port.Progress(), request.repacker);
        if (!converter.Run(file, categoryIndex)) return resetAndFail();
        return port.SendBoxFile(file.Payload());
    }

    const int result = port.Download(file.Payload());
    reset();
    return result;
}

}  // namespace jex
