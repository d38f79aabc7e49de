#pragma once
// A name for one organizer that stays the same from link to link.
#include <string>

#include "ksc.h"

namespace loadstate {

// "rv-9200-1a2b3c4d": the model code and a checksum of the parts of the system information
// that do not change (model, info word, info bytes). Safe as a file name. The clock is not
// part of it, nor are the bytes the link leaves undefined.
std::string OrganizerKey(const KSCSYSINFO& info);

}  // namespace loadstate
