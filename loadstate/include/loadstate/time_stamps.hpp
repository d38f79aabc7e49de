#pragma once
// The PC's current time as the texts the suite writes: the organizer's clock form and the
// iCalendar UTC stamp.
#include <string>

namespace loadstate {

// YYYYMMDDhhmmss, local time.
std::string LocalStamp();
// YYYYMMDDThhmmssZ, UTC.
std::string UtcStamp();

}  // namespace loadstate
