// The hand-off to the box converter: gx6in, the converter's run, gx6out back.
#include "jex/repacker_handoff.hpp"

#include <exception>

#include "jex/child_wait.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/signal_cleanup.hpp"
#include "platform/trace.hpp"
#include "qdt/qdt_file.hpp"

namespace jex {

std::vector<std::string> RepackerArguments(const std::string& program, const std::string& input,
                                           const std::string& output, int categoryIndex) {
    // An argument vector goes to the program as it is: no shell, so paths with blanks or
    // quotes need no quoting.
    std::vector<std::string> arguments{program, input, output};
    if (categoryIndex != -1) arguments.push_back(std::to_string(categoryIndex + 1));
    return arguments;
}

std::string RepackerBesideProgram() {
    return platform::ProgramFolder() + "/" + kRepackerProgram;
}

CRepackerHandOff::CRepackerHandOff(porter::CPorterUi& ui, porter::CProgressDlg* progress, std::string program)
    : ui_(ui), progress_(progress), program_(std::move(program)) {}

bool CRepackerHandOff::Run(qdt::CQdtFile& file, int categoryIndex) {
    return Run(file, categoryIndex, platform::PrivateTempFolder());
}

bool CRepackerHandOff::Run(qdt::CQdtFile& file, int categoryIndex, platform::PrivateTempFolder folder) {
    Outcome outcome = Outcome::Failed;
    try {
        outcome = Convert(file, categoryIndex, folder);
    } catch (const std::exception& error) {
        platform::Trace("porter: box conversion: %s", error.what());
    }
    {
        // Gone before the user is asked anything.
        platform::PrivateTempFolder removed(std::move(folder));
    }
    if (progress_ != nullptr) progress_->BringToFront();
    cancelled_ = outcome == Outcome::Cancelled;
    if (outcome == Outcome::Converted) return true;
    file.ReleaseConvertedBuffer();
    if (cancelled_) {
        if (progress_ != nullptr) progress_->ResetCancel();
    } else {
        ui_.Report(porter::kIdsConversionError);
    }
    return false;
}

CRepackerHandOff::Outcome CRepackerHandOff::Convert(qdt::CQdtFile& file, int categoryIndex,
                                                    const platform::PrivateTempFolder& folder) {
    if (!folder.Valid()) return Outcome::Failed;
    const std::string input = folder.FilePath(kRepackerInput);
    const std::string output = folder.FilePath(kRepackerOutput);
    // Only the converter's own output of this run may be taken back.
    if (!platform::DeleteFile(input) || !platform::DeleteFile(output)) return Outcome::Failed;
    if (!file.WriteDataSection(input)) return Outcome::Failed;

    // The converter ends with this program, also when this program is killed.
    platform::SetEndWithParent();
    std::string why;
    std::optional<platform::Process> child;
    {
        platform::StartingChild starting;
        child = platform::Process::Start(RepackerArguments(program_, input, output, categoryIndex), &why);
        if (child) starting.Started(child->Pid());
    }
    if (!child) {
        platform::Trace("porter: %s", why.c_str());
        return Outcome::Failed;
    }
    const std::optional<int> status =
        AwaitChild(ui_.Ui(), *child, [this] { return progress_ != nullptr && progress_->Cancelled(); });
    if (!status) return Outcome::Cancelled;
    if (*status != 0) {
        platform::Trace("porter: %s ended with status %d", program_.c_str(), *status);
        return Outcome::Failed;
    }
    // A box file is never empty: an empty output is no conversion.
    if (!file.LoadConvertedBuffer(output) || file.ConvertedSize() == 0) return Outcome::Failed;
    return Outcome::Converted;
}

}  // namespace jex
