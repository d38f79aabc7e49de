#pragma once
// The view's side of a download over the RV link: the converter's records go to the organizer
// on the download thread while the progress dialog shows them and offers Cancel.
#include "porter/load_command.hpp"

namespace porter {

// kLoadDone, kLoadRefused (the organizer's memory is full) or kLoadFailed (reported, unless
// the user cancelled).
int RunRvDownload(LoadContext& context);

}  // namespace porter
