#pragma once
// The hand-off to the box converter for GX organizers: the data section written into a
// private temporary folder, `repacker` run on it with the category number, and its box file
// taken back as the converted buffer of the QDT file.
#include <string>
#include <vector>

#include "platform/tempfiles.hpp"
#include "dialogs/porter_ui.hpp"
#include "dialogs/progress_dlg.hpp"

namespace qdt {
class CQdtFile;
}

namespace jex {

inline constexpr const char* kRepackerProgram = "repacker";
inline constexpr const char* kRepackerInput = "gx6in";
inline constexpr const char* kRepackerOutput = "gx6out";

// The converter's argument vector: the program, the input and output paths and, when a
// category was resolved (categoryIndex not -1), its number categoryIndex + 1 (13 for the
// catch-all, index 12).
std::vector<std::string> RepackerArguments(const std::string& program, const std::string& input,
                                           const std::string& output, int categoryIndex);

// The converter beside the running program, never one found elsewhere.
std::string RepackerBesideProgram();

class CRepackerHandOff {
public:
    // progress: the Load's dialog (may be null); its Cancel ends the converter.
    CRepackerHandOff(porter::CPorterUi& ui, porter::CProgressDlg* progress,
                     std::string program = RepackerBesideProgram());

    // Converts the file's data section. True when the file's converted buffer now holds the
    // box file. False after "Data convertion error." (61212), or without a message when the
    // user pressed Cancel (the converter is killed and the Cancel is cleared, so the Load can
    // still reset the organizer). The folder is removed and the progress dialog brought to
    // the front in every case.
    bool Run(qdt::CQdtFile& file, int categoryIndex);
    // The same in a folder the caller made; files in it with the converter's names are
    // deleted before the converter starts.
    bool Run(qdt::CQdtFile& file, int categoryIndex, platform::PrivateTempFolder folder);
    // Whether the last Run ended by the user's Cancel.
    bool Cancelled() const { return cancelled_; }

private:
    enum class Outcome { Converted, Failed, Cancelled };
    Outcome Convert(qdt::CQdtFile& file, int categoryIndex, const platform::PrivateTempFolder& folder);

    porter::CPorterUi& ui_;
    porter::CProgressDlg* progress_;
    std::string program_;
    bool cancelled_ = false;
};

}  // namespace jex
