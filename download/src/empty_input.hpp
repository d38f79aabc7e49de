#pragma once
// Why a card or calendar file held nothing a conversion could even look at.
#include <string>

namespace download {

// Read from the file itself: "the file is empty", "the file is not text", UTF-16 text, or no
// BEGIN line of the object the conversion looks for (VCARD for contacts; VCALENDAR, then
// VEVENT, for events). Empty when the file has such objects: they were skipped or broken,
// which the conversion's summary says.
std::string WhyNoObjects(const std::string& path, bool contacts);

}  // namespace download
