#pragma once
// The PC's current time as the texts rvtool writes: the organizer's clock form and the
// iCalendar UTC stamp.
#include <string>

namespace rvtool {

// YYYYMMDDhhmmss, local time.
std::string LocalStamp();
// YYYYMMDDThhmmssZ, UTC.
std::string UtcStamp();

}  // namespace rvtool
