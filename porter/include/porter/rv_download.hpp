#pragma once
// The Load's side of a download over the RV link: the converter's records go to the organizer
// on the download thread while the progress dialog shows them and offers Cancel.
#include <cstdint>
#include <string>

#include "porter/load_command.hpp"

namespace porter {

// kLoadDone, kLoadRefused (the organizer's memory is full) or kLoadFailed (reported, unless
// the user cancelled). recordsSent: the records the organizer took; summary: what an updating
// Load did ("12 added, 3 changed, 285 unchanged, 0 removed"), empty after a classic one.
int RunRvDownload(const LoadRequest& request, uint32_t& recordsSent, std::string& summary);

}  // namespace porter
