#pragma once
// Repeating events: the window of dates whose occurrences are loaded, the moved and cancelled
// occurrences of a calendar, and the occurrences of one event in local time.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcal2qdt.hpp"

namespace download {

class vCC;
class EventClock;

// From the day to the same day a year later, less one day.
RepeatWindow OneYearFrom(int fromDay);
// From today (the PC's local date) for a year.
RepeatWindow DefaultRepeatWindow();
// "2026-12-17" and back; false for anything but a real date of that form.
std::string IsoDate(int dayNumber);
bool ParseIsoDate(std::string_view text, int& dayNumber);

// More occurrences of one event than this are not loaded.
inline constexpr size_t kMaxOccurrences = 10000;

// Whether an event repeats: RRULE or RDATE.
bool IsRepeating(const vCC& event);
// Whether an event moves or cancels one occurrence of another: RECURRENCE-ID.
bool IsMovedOccurrence(const vCC& event);

// The occurrences of repeating events that a VEVENT of their own moves or cancels, gathered
// before the events are converted (they may stand before or after the event they change, in
// the same calendar or another of the file). Holds the UID and times of each, not the events.
class MovedOccurrences {
public:
    // Notes a repeating event's UID, or a moved occurrence.
    void Add(const vCC& event);
    // Works out the local times of those added since, once their calendar's zones are known.
    void Resolve(const EventClock& clock);
    bool Empty() const { return series_.empty() && moved_.empty(); }

    // Whether a VEVENT of its own replaces the occurrence of uid starting at start (local).
    bool Replaces(const std::string& uid, const VDateTime& start) const;
    // Whether uid names a repeating event of this calendar.
    bool HasSeries(const std::string& uid) const { return series_.count(uid) != 0; }
    // The starts of the moved occurrences of uid that are loaded: inside the window, not cancelled.
    std::vector<VDateTime> LoadedIn(const std::string& uid, const RepeatWindow& window) const;

private:
    struct Moved {
        std::string recurrenceId, recurrenceZone, start, startZone;
        bool hasRecurrenceZone = false, hasStartZone = false, cancelled = false, resolved = false;
        VDateTime replaces, startsAt;
    };
    std::set<std::string> series_;
    std::multimap<std::string, Moved> moved_;
};

// The moved occurrences and the repeating events of every calendar of a calendar file: read
// once before the conversion, only when the file holds a RECURRENCE-ID at all.
MovedOccurrences GatherMovedOccurrences(const std::string& path);

// Whether a moved occurrence is loaded: not cancelled, and starting inside the window.
bool LoadsMovedOccurrence(const vCC& event, const EventClock& clock, const RepeatWindow& window);

// The occurrences of one repeating event inside the window, in local time and in order:
// its rules and RDATEs less its EXDATEs and the occurrences moved elsewhere.
struct Occurrences {
    std::vector<VDateTime> starts;
    bool capped = false;          // stopped at kMaxOccurrences
    bool unreadableRule = false;  // a rule neither iCalendar nor vCalendar 1.0 as known here
};
Occurrences ExpandOccurrences(const vCC& event, const EventClock& clock, const RepeatWindow& window,
                              const MovedOccurrences& moved);

// The UID of an event, or empty.
std::string EventUid(const vCC& event);

}  // namespace download
