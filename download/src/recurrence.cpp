// Expands repeating events into their occurrences with libical's recurrence iterator.
#include "recurrence.hpp"

#include <libical/ical.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <optional>

#include "event_time.hpp"
#include "platform/text.hpp"
#include "vcal_rule.hpp"
#include "vcc.hpp"
#include "vcc_lines.hpp"
#include "vcc_text.hpp"

namespace download {

namespace {

// Steps of one rule's iterator before it gives up: enough for a daily rule counted from
// decades ago, few enough that a counted rule of seconds ends within a fraction of a second.
constexpr size_t kMaxSteps = 50000;

// Lets the unique_ptr in IterateRule free the libical iterator on every path out of the function,
// the early returns and breaks included.
struct IteratorDeleter {
    void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

// The same start: the same day, and the same time when both have one.
bool SameStart(const VDateTime& a, const VDateTime& b) {
    // Two starts on different days never match. When either side has no time, the same day is
    // enough: an all-day EXDATE on day 100 matches a 09:00 occurrence on day 100.
    if (a.dayNumber != b.dayNumber) return false;
    return !a.hasTime || !b.hasTime || a.secondsOfDay == b.secondsOfDay;
}

// Orders by day number, then by seconds of day on a tie. The stable_sort below relies on it, so
// entries that tie keep the order in which they were found.
bool Earlier(const VDateTime& a, const VDateTime& b) {
    return a.dayNumber != b.dayNumber ? a.dayNumber < b.dayNumber : a.secondsOfDay < b.secondsOfDay;
}

// Both ends count: with window {100, 464}, starts on day 100 and on day 464 are inside.
bool Inside(const VDateTime& start, const RepeatWindow& window) {
    return start.dayNumber >= window.fromDay && start.dayNumber <= window.toDay;
}

std::optional<std::string> Zone(const vCCProperty& p) {
    const std::string* tzid = p.parameters.Other("TZID");
    return tzid != nullptr ? std::optional<std::string>(*tzid) : std::nullopt;
}

// Trims the text and hands the clock the zone or null. The unknown-zone flag the clock sets is
// dropped here.
VDateTime LocalOf(const EventClock& clock, std::string_view text, const std::optional<std::string>& zone) {
    bool unknownZone = false;
    return clock.ToLocal(platform::TrimBlanks(text), zone ? &*zone : nullptr, unknownZone);
}

// Each date or date-time of a list value (RDATE, EXDATE): separated by commas in iCalendar and
// by semicolons in vCalendar 1.0; of a period only its start.
template <typename Visit>
void ForEachListedTime(const vCC& event, std::string_view name, Visit visit) {
    // Every property of that name is walked, not only the first. The loop runs while pos <= size,
    // so an empty value or a trailing separator yields one empty item, which is skipped. A period
    // such as "start/PT1H" is cut at '/' to its start. Both separators are accepted in either
    // format.
    for (const vCCProperty& p : event.Properties()) {
        if (p.name != name) continue;
        const std::optional<std::string> zone = Zone(p);
        const std::string_view value = p.value;
        for (size_t pos = 0; pos <= value.size();) {
            size_t end = value.find_first_of(",;", pos);
            if (end == std::string_view::npos) end = value.size();
            std::string_view item = platform::TrimBlanks(value.substr(pos, end - pos));
            item = item.substr(0, item.find('/'));
            if (!item.empty()) visit(item, zone);
            pos = end + 1;
        }
    }
}

// The match ignores case and surrounding blanks; any other STATUS value, or none at all, counts as
// not cancelled.
bool Cancelled(const vCC& event) {
    const vCCProperty* status = event.FindProperty("STATUS");
    return status != nullptr && platform::EqualsNoCaseAnsi(platform::TrimBlanks(status->value), "CANCELLED");
}

// One RRULE as libical reads it: iCalendar as it is, vCalendar 1.0 translated.
std::optional<icalrecurrencetype> RuleOf(const vCCProperty& p, const icaltimetype& start) {
    // A value containing FREQ= is taken as iCalendar syntax. Anything else is translated from
    // vCalendar 1.0 with a zero-based weekday of the start, because libical numbers the days from
    // 1.
    const std::string upper = platform::ToUpperAnsi(platform::TrimBlanks(p.value));
    std::optional<std::string> text;
    if (upper.find("FREQ=") != std::string::npos)
        text = upper;
    else
        text = IcalRuleOfVcalRule(upper, icaltime_day_of_week(start) - 1);
    if (!text) return std::nullopt;
    const icalrecurrencetype rule = icalrecurrencetype_from_string(text->c_str());
    // A text libical cannot parse comes back with no frequency. It is refused like one that could
    // not be translated, and the caller then sets unreadableRule.
    if (rule.freq == ICAL_NO_RECURRENCE) return std::nullopt;
    return rule;
}

// The occurrences of one rule inside the window, added to found; false when libical refuses it.
bool IterateRule(const icalrecurrencetype& rule, const icaltimetype& start, icaltimezone* zone, const EventClock& clock,
                 const RepeatWindow& window, std::vector<VDateTime>& found, bool& capped) {
    // A null iterator means libical refused the rule for this start; false is returned and nothing
    // is added.
    const std::unique_ptr<icalrecur_iterator, IteratorDeleter> iterator(icalrecur_iterator_new(rule, start));
    if (!iterator) return false;
    // A rule without a count may start at the window: at the moment its first local day begins,
    // in the event's zone.
    if (rule.count == 0) {
        icaltimetype from = start;
        int year = 0, month = 0, day = 0;
        DateOfDayNumber(window.fromDay, year, month, day);
        // A timed event with a zone gets the window's first midnight from mktime, in the process's
        // local time (tm_isdst -1 lets mktime choose), converted into the event's zone. A
        // date-only or floating start just gets the window's first date at 00:00.
        if (zone != nullptr && start.is_date == 0) {
            struct tm midnight {};
            midnight.tm_year = year - 1900;
            midnight.tm_mon = month - 1;
            midnight.tm_mday = day;
            midnight.tm_isdst = -1;
            from = icaltime_from_timet_with_zone(std::mktime(&midnight), 0, zone);
        } else {
            from.year = year;
            from.month = month;
            from.day = day;
            from.hour = from.minute = from.second = 0;
        }
        // The iterator is only ever moved forward: an event starting on day 300, with a window
        // from day 100, keeps its own start.
        if (icaltime_compare(from, start) > 0) icalrecur_iterator_set_start(iterator.get(), from);
    }
    // Steps count every occurrence, including those skipped before the window, so a rule that
    // never reaches the window still ends after kMaxSteps.
    size_t steps = 0;
    for (icaltimetype next = icalrecur_iterator_next(iterator.get()); !icaltime_is_null_time(next);
         next = icalrecur_iterator_next(iterator.get())) {
        if (++steps > kMaxSteps) {
            capped = true;
            break;
        }
        const VDateTime local = clock.ToLocal(next, zone);
        // The iterator yields times in ascending order, so the first one past toDay ends the walk.
        if (local.dayNumber > window.toDay) break;
        if (local.dayNumber < window.fromDay) continue;
        found.push_back(local);
        // found is shared with DTSTART and with earlier rules, so the cap counts all of them
        // together. Once capped is set, ExpandOccurrences skips its remaining RRULEs.
        if (found.size() > kMaxOccurrences) {
            capped = true;
            break;
        }
    }
    // True even when capped: only a refused iterator counts as an unreadable rule.
    return true;
}

// Whether the file holds word (upper-case ASCII) in any case; read in pieces.
bool FileHolds(const std::string& path, std::string_view word) {
    // A file that cannot be opened leaves in false, so the loop never runs and the answer is
    // false. Only the file's bytes are upper-cased, so word must already be upper case.
    std::ifstream in(path, std::ios::binary);
    std::string piece;
    std::vector<char> buffer(64 * 1024);
    const auto same = [](char a, char b) { return platform::UpperAnsi(static_cast<unsigned char>(a)) == b; };
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The end of the piece before, in case the word runs across the seam.
        piece.erase(0, piece.size() > word.size() ? piece.size() - word.size() : 0);
        piece.append(buffer.data(), static_cast<size_t>(in.gcount()));
        if (std::search(piece.begin(), piece.end(), word.begin(), word.end(), same) != piece.end()) return true;
    }
    return false;
}

}  // namespace

// From 10 March 2024 this gives DayNumber(2025, 3, 10) - 1, so the window ends on 9 March 2025.
RepeatWindow OneYearFrom(int fromDay) {
    int year = 0, month = 0, day = 0;
    DateOfDayNumber(fromDay, year, month, day);
    // 29 February runs on into 1 March of the next year; the day before is 28 February.
    return RepeatWindow{fromDay, DayNumber(year + 1, month, day) - 1};
}

RepeatWindow DefaultRepeatWindow() {
    // Today is taken from the local calendar date, not from UTC.
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return OneYearFrom(DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

// Day, month and year come from the day number. Month and day are padded to two digits, so 5 March
// 2024 gives "2024-03-05"; the year is not padded.
std::string IsoDate(int dayNumber) {
    int year = 0, month = 0, day = 0;
    DateOfDayNumber(dayNumber, year, month, day);
    const auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    // ParseIsoDate takes years of four digits only.
    return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

bool ParseIsoDate(std::string_view text, int& dayNumber) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int fields[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, widths[3] = {4, 2, 2};
    for (size_t f = 0; f < 3; ++f) {
        for (size_t i = starts[f]; i < starts[f] + widths[f]; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            fields[f] = fields[f] * 10 + (text[i] - '0');
        }
    }
    const int year = fields[0], month = fields[1], day = fields[2];
    // Month and day are range-checked, but the day only against 1. A day too large for its month
    // is caught by the round trip below.
    if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
    dayNumber = DayNumber(year, month, day);
    // A day past the month's end runs into the next month.
    int y = 0, m = 0, d = 0;
    // "2023-02-30" becomes 2 March, so m is 3 and the result is false. dayNumber has already been
    // overwritten by then, even though false is returned.
    DateOfDayNumber(dayNumber, y, m, d);
    return m == month;
}

bool IsRepeating(const vCC& event) {
    // EXDATE alone does not make an event repeating: it only removes occurrences.
    return event.FindProperty("RRULE") != nullptr || event.FindProperty("RDATE") != nullptr;
}

bool IsMovedOccurrence(const vCC& event) {
    return event.FindProperty("RECURRENCE-ID") != nullptr;
}

std::string EventUid(const vCC& event) {
    const vCCProperty* uid = event.FindProperty("UID");
    return uid != nullptr ? std::string(platform::TrimBlanks(uid->value)) : std::string();
}

// Events without a UID are ignored. An event with RECURRENCE-ID is stored under its UID, and
// several may share one. Only the raw texts are kept here; Resolve turns them into local times
// once the calendar's zones are known.
void MovedOccurrences::Add(const vCC& event) {
    std::string uid = EventUid(event);
    if (uid.empty()) return;
    if (const vCCProperty* id = event.FindProperty("RECURRENCE-ID")) {
        Moved moved;
        moved.recurrenceId = id->value;
        if (const auto zone = Zone(*id)) {
            moved.recurrenceZone = *zone;
            moved.hasRecurrenceZone = true;
        }
        if (const vCCProperty* start = event.FindProperty("DTSTART")) {
            moved.start = start->value;
            if (const auto zone = Zone(*start)) {
                moved.startZone = *zone;
                moved.hasStartZone = true;
            }
        }
        moved.cancelled = Cancelled(event);
        moved_.emplace(std::move(uid), std::move(moved));
    } else if (IsRepeating(event)) {
        series_.insert(std::move(uid));
    }
}

void MovedOccurrences::Resolve(const EventClock& clock) {
    for (auto& [uid, moved] : moved_) {
        // The resolved flag stops entries from an earlier calendar being read again with a later
        // calendar's clock, since GatherMovedOccurrences calls Resolve once per calendar.
        if (moved.resolved) continue;
        moved.resolved = true;
        moved.replaces = LocalOf(clock, moved.recurrenceId,
                                 moved.hasRecurrenceZone ? std::optional(moved.recurrenceZone) : std::nullopt);
        moved.startsAt =
            LocalOf(clock, moved.start, moved.hasStartZone ? std::optional(moved.startZone) : std::nullopt);
    }
}

bool MovedOccurrences::Replaces(const std::string& uid, const VDateTime& start) const {
    const auto [first, last] = moved_.equal_range(uid);
    // Matches on the original start (RECURRENCE-ID), so an all-day RECURRENCE-ID replaces any
    // occurrence on that day.
    return std::any_of(first, last, [&](const auto& entry) { return SameStart(entry.second.replaces, start); });
}

std::vector<VDateTime> MovedOccurrences::LoadedIn(const std::string& uid, const RepeatWindow& window) const {
    std::vector<VDateTime> starts;
    const auto [first, last] = moved_.equal_range(uid);
    for (auto it = first; it != last; ++it) {
        const Moved& moved = it->second;
        // The new start decides. An occurrence moved into the window from outside is included;
        // cancelled ones and those without DTSTART are not.
        if (!moved.cancelled && !moved.start.empty() && Inside(moved.startsAt, window))
            starts.push_back(moved.startsAt);
    }
    return starts;
}

MovedOccurrences GatherMovedOccurrences(const std::string& path) {
    MovedOccurrences moved;
    // A byte scan comes first, so a file that never contains RECURRENCE-ID is not parsed at all.
    if (!FileHolds(path, "RECURRENCE-ID")) return moved;
    ObjectReader reader(path, ReadMode::Current);
    for (std::string text = reader.Next(); !text.empty(); text = reader.Next()) {
        vCC calendar(0, ReadMode::Current);
        calendar.SetText(std::move(text));
        EventClock clock;
        try {
            // Each calendar gets its own clock, filled with that calendar's VTIMEZONEs as the
            // parse meets them.
            calendar.ParseStreaming([&](vCC& child) {
                if (child.GetType() == "VTIMEZONE") clock.AddZone(child.Text());
                if (child.GetType() == "VEVENT") moved.Add(child);
            });
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // The conversion itself says what is wrong with the calendar.
        }
        moved.Resolve(clock);
    }
    return moved;
}

bool LoadsMovedOccurrence(const vCC& event, const EventClock& clock, const RepeatWindow& window) {
    const vCCProperty* start = event.FindProperty("DTSTART");
    // The moved instance's own DTSTART decides whether it lands in the window; a cancelled one
    // never loads.
    return !Cancelled(event) && start != nullptr && Inside(LocalOf(clock, start->value, Zone(*start)), window);
}

Occurrences ExpandOccurrences(const vCC& event, const EventClock& clock, const RepeatWindow& window,
                              const MovedOccurrences& moved) {
    Occurrences result;
    const vCCProperty* dtstart = event.FindProperty("DTSTART");
    // An event without DTSTART yields no occurrences and no flags.
    if (dtstart == nullptr) return result;
    const std::string_view startText = platform::TrimBlanks(dtstart->value);
    const std::optional<std::string> startZone = Zone(*dtstart);
    bool unknownZone = false;
    icaltimezone* zone = clock.ZoneOf(startText, startZone ? &*startZone : nullptr, unknownZone);
    VDateTime written;
    written.Parse(startText);
    icaltimetype start = WallTime(written);
    // The rule runs in the event's own zone, so its wall-clock time stays across daylight saving.
    if (zone != nullptr) icaltime_set_timezone(&start, zone);

    std::vector<VDateTime> found;
    // The first occurrence is DTSTART, whether or not the rule would give it.
    if (const VDateTime first = clock.ToLocal(start, zone); Inside(first, window)) found.push_back(first);
    for (const vCCProperty& p : event.Properties()) {
        // Once capped, later RRULEs are skipped, though RDATEs are still gathered.
        if (p.name != "RRULE" || result.capped) continue;
        const std::optional<icalrecurrencetype> rule = RuleOf(p, start);
        // A refused rule sets unreadableRule without stopping the other rules.
        if (!rule || !IterateRule(*rule, start, zone, clock, window, found, result.capped))
            result.unreadableRule = true;
    }
    ForEachListedTime(event, "RDATE", [&](std::string_view item, const std::optional<std::string>& itemZone) {
        if (const VDateTime extra = LocalOf(clock, item, itemZone); Inside(extra, window)) found.push_back(extra);
    });
    std::vector<VDateTime> excluded;
    ForEachListedTime(event, "EXDATE", [&](std::string_view item, const std::optional<std::string>& itemZone) {
        excluded.push_back(LocalOf(clock, item, itemZone));
    });

    // Sorting first lets unique collapse neighbours that SameStart matches. For example, DTSTART
    // day 100 09:00 and a rule occurrence at the same time leave one entry.
    std::stable_sort(found.begin(), found.end(), Earlier);
    found.erase(std::unique(found.begin(), found.end(), SameStart), found.end());
    const std::string uid = EventUid(event);
    // Excluded days sorted, so that a long EXDATE list costs a search per occurrence.
    const auto byDay = [](const VDateTime& a, const VDateTime& b) { return a.dayNumber < b.dayNumber; };
    std::sort(excluded.begin(), excluded.end(), byDay);
    for (const VDateTime& start : found) {
        // excluded is sorted by day with the same comparator, so equal_range finds the EXDATEs of
        // that day. SameStart then checks the time where both sides have one.
        const auto [sameDay, dayAfter] = std::equal_range(excluded.begin(), excluded.end(), start, byDay);
        const bool isExcluded =
            std::any_of(sameDay, dayAfter, [&](const VDateTime& ex) { return SameStart(ex, start); });
        if (isExcluded || (!uid.empty() && moved.Replaces(uid, start))) continue;
        // The check comes before the push, so starts never holds more than kMaxOccurrences
        // entries.
        if (result.starts.size() == kMaxOccurrences) {
            result.capped = true;
            break;
        }
        result.starts.push_back(start);
    }
    return result;
}

}  // namespace download
