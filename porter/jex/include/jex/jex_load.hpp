#pragma once
// The JEX branch of a Load: on the port that identification left open, the start block, the
// model, the refusals, the memory check and rate change of DM models, program downloads, the
// category step, the box converter for GX models and the download itself.
#include <string>

#include "jex/jex_port.hpp"
#include "jex/repacker_handoff.hpp"
#include "dialogs/porter_ui.hpp"

namespace qdt {
class CQdtFile;
}

namespace jex {

struct JexLoadRequest {
    bool programDownload = false;  // type text "BASIC" or "MY PROGRAMS"
    bool userFile = false;         // type text "USERFILE"
    std::string destinationText;   // the form's texts, shown by the category chooser
    std::string categoryText;
    std::string repacker = RepackerBesideProgram();  // the box converter for GX models
};

// 1 loaded, 0 refused by the organizer (memory, "NG", a program file refused or already
// there: *sameFile), -1 failed and already reported. Every failing step after the model is
// known sends "WSYS RESET" while the port is open.
int RunJexLoad(CJexPort& port, qdt::CQdtFile& file, porter::CPorterUi& ui, const JexLoadRequest& request,
               bool* sameFile);

}  // namespace jex
