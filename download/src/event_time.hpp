#pragma once
// Calendar times in the PC's local time: UTC times and times of a named zone are converted
// with libical's rules, the calendar's own VTIMEZONE first, then the system's zones.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "vcal2qdt.hpp"

// libical's zone, a C type of the global namespace.
struct _icaltimezone;
struct icaltimetype;

namespace download {

class EventClock {
public:
    EventClock();
    EventClock(const EventClock&) = delete;
    EventClock& operator=(const EventClock&) = delete;
    ~EventClock();

    // A zone from the text of a VTIMEZONE object (BEGIN to END); a text libical cannot read
    // adds nothing.
    void AddZone(const std::string& vtimezoneText);
    // The date-time text as local time: taken in UTC when it ends with Z, in the zone tzid
    // when one is named, as written otherwise (and for a date without time). unknownZone
    // becomes true when tzid names no zone known here; the time then stays as written.
    VDateTime ToLocal(std::string_view text, const std::string* tzid, bool& unknownZone) const;
    // The zone of a date-time text: UTC when it ends with Z, else the zone tzid names; null
    // for a time without zone, and (unknownZone then true) when tzid names no zone known here.
    _icaltimezone* ZoneOf(std::string_view text, const std::string* tzid, bool& unknownZone) const;
    // A wall-clock time of zone as local time; a date, or any time when zone is null, as written.
    VDateTime ToLocal(const icaltimetype& time, _icaltimezone* zone) const;

private:
    _icaltimezone* Zone(const std::string& tzid) const;

    struct ZoneDeleter {
        void operator()(_icaltimezone* zone) const;
    };
    std::map<std::string, std::unique_ptr<_icaltimezone, ZoneDeleter>> zones_;
};

// libical's time of the fields as written (a date when written has no time), normalised.
icaltimetype WallTime(const VDateTime& written);

// Seconds of an iCalendar duration such as -PT15M or P1DT2H; false when it is none.
bool DurationSeconds(std::string_view text, long long& seconds);

// The same moment seconds later (negative: earlier), in the same local time.
VDateTime AddSeconds(const VDateTime& time, long long seconds);

}  // namespace download
