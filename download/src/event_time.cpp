// Calendar times in the PC's local time: zones through libical, durations.
#include "event_time.hpp"

#include <libical/ical.h>

#include <cstdio>
#include <ctime>

namespace download {

namespace {

// Formats the fields as "YYYYMMDDTHHMMSS" and lets Parse fill the VDateTime. For example, 2026, 3,
// 5, 9, 0, 0 gives "20260305T090000". The 40-byte buffer also holds out-of-range ints without
// truncation.
VDateTime FromFields(int year, int month, int day, int hour, int minute, int second) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", year, month, day, hour, minute, second);
    VDateTime time;
    time.Parse(text);
    return time;
}

// localtime_r gives years from 1900 and months from 0, hence the +1900 and +1.
VDateTime LocalOf(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return FromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

// The 1 makes libical free the zone structure itself as well as its contents.
void EventClock::ZoneDeleter::operator()(_icaltimezone* zone) const {
    icaltimezone_free(zone, 1);
}

EventClock::EventClock() {
    // localtime_r reads TZ only once unless asked again.
    tzset();
    // A zone libical cannot read is a zone unknown here, never the end of the program.
    icalerror_set_errors_are_fatal(0);
}

EventClock::~EventClock() = default;

// On success the zone owns the parsed component; on every failure it is freed here. A zone without
// TZID is freed when the unique_ptr leaves scope. If the TZID is already held, emplace keeps the
// first zone.
void EventClock::AddZone(const std::string& vtimezoneText) {
    icalcomponent* component = icalparser_parse_string(vtimezoneText.c_str());
    if (component == nullptr) return;
    if (icalcomponent_isa(component) != ICAL_VTIMEZONE_COMPONENT) {
        icalcomponent_free(component);
        return;
    }
    std::unique_ptr<_icaltimezone, ZoneDeleter> zone(icaltimezone_new());
    if (!icaltimezone_set_component(zone.get(), component)) {
        icalcomponent_free(component);
        return;
    }
    const char* tzid = icaltimezone_get_tzid(zone.get());
    if (tzid != nullptr) zones_.emplace(tzid, std::move(zone));
}

// Lookup order: the calendar's own VTIMEZONEs, then UTC/GMT, then libical's built-in zones by
// TZID, then by location name. Only the first kind is owned by this object.
_icaltimezone* EventClock::Zone(const std::string& tzid) const {
    const auto own = zones_.find(tzid);
    if (own != zones_.end()) return own->second.get();
    if (tzid == "UTC" || tzid == "GMT") return icaltimezone_get_utc_timezone();
    // The system's zones belong to libical.
    if (icaltimezone* zone = icaltimezone_get_builtin_timezone_from_tzid(tzid.c_str())) return zone;
    return icaltimezone_get_builtin_timezone(tzid.c_str());
}

// A trailing Z or z wins over any tzid. Without tzid the time is floating: null is returned and
// unknownZone is left untouched.
_icaltimezone* EventClock::ZoneOf(std::string_view text, const std::string* tzid, bool& unknownZone) const {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) return icaltimezone_get_utc_timezone();
    if (tzid == nullptr) return nullptr;
    icaltimezone* zone = Zone(*tzid);
    if (zone == nullptr) unknownZone = true;
    return zone;
}

// A date without time is returned as parsed, never shifted across zones.
VDateTime EventClock::ToLocal(std::string_view text, const std::string* tzid, bool& unknownZone) const {
    VDateTime written;
    written.Parse(text);
    if (!written.hasTime) return written;
    icaltimezone* zone = ZoneOf(text, tzid, unknownZone);
    if (zone == nullptr) return written;
    return ToLocal(WallTime(written), zone);
}

VDateTime EventClock::ToLocal(const icaltimetype& time, _icaltimezone* zone) const {
    if (time.is_date != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", time.year, time.month, time.day);
        VDateTime date;
        date.Parse(text);
        return date;
    }
    // A floating time is rebuilt from its fields unchanged.
    if (zone == nullptr) return FromFields(time.year, time.month, time.day, time.hour, time.minute, time.second);
    return LocalOf(icaltime_as_timet_with_zone(time, zone));
}

icaltimetype WallTime(const VDateTime& written) {
    icaltimetype moment = icaltime_null_time();
    moment.year = written.year;
    moment.month = written.month;
    moment.day = written.day;
    moment.hour = written.hour;
    moment.minute = written.minute;
    moment.second = written.second;
    moment.is_date = written.hasTime ? 0 : 1;
    // Fields that ran past their range were already carried by Parse; a carried day is
    // normalised here.
    return icaltime_normalize(moment);
}

// The copy supplies the terminating NUL that the string_view may lack; on a bad duration, seconds
// is left untouched.
bool DurationSeconds(std::string_view text, long long& seconds) {
    const std::string copy(text);
    const icaldurationtype duration = icaldurationtype_from_string(copy.c_str());
    if (icaldurationtype_is_bad_duration(duration)) return false;
    seconds = icaldurationtype_as_int(duration);
    return true;
}

VDateTime AddSeconds(const VDateTime& time, long long seconds) {
    // C++ division truncates toward zero, so a negative remainder is moved into the day before.
    // For example, total -1 gives day -1 with rest 86399, which is 23:59:59.
    const long long total = static_cast<long long>(time.dayNumber) * 86400 + time.secondsOfDay + seconds;
    long long day = total / 86400;
    long long rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --day;
    }
    int year = 0, month = 0, dayOfMonth = 0;
    DateOfDayNumber(static_cast<int>(day), year, month, dayOfMonth);
    const int s = static_cast<int>(rest);
    VDateTime result = FromFields(year, month, dayOfMonth, s / 3600, s / 60 % 60, s % 60);
    // A date shifted by whole days stays a date; any other shift gives it a time, e.g. date + 3600
    // becomes 01:00.
    result.hasTime = time.hasTime || seconds % 86400 != 0;
    return result;
}

}  // namespace download
