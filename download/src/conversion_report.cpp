// The text that tells the user what a conversion took and what it skipped.
#include "conversion_report.hpp"

#include <algorithm>
#include <vector>

#include "recurrence.hpp"

namespace download {

namespace {

// "1 contact" / "2 contacts".
std::string Count(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "Skipped 3: 1 without text, 2 tasks." or nothing when no part counts.
void AddParts(std::string& text, const std::string& lead, const std::vector<std::pair<size_t, std::string>>& parts) {
    size_t total = 0;
    std::string list;
    for (const auto& [n, words] : parts) {
        if (n == 0) continue;
        total += n;
        if (!list.empty()) list += ", ";
        list += words;
    }
    if (total == 0) return;
    text += lead + " " + std::to_string(total) + ": " + list + ".\n";
}

// Each of the two counts gets its own sentence, and only when it is non-zero. A transliterated
// character is counted there and not also as replaced, so the two sentences never overlap.
void AddReplaced(std::string& text, const ConversionReport& r, const std::string& codePage) {
    if (r.transliterated > 0) {
        text += Count(r.transliterated, "character", "characters") + " that code page " + codePage +
                (r.transliterated == 1 ? " lacks was" : " lacks were") + " transliterated.\n";
    }
    const size_t replaced = r.replaced;
    if (replaced == 0) return;
    text += Count(replaced, "character", "characters") + " that code page " + codePage +
            (replaced == 1 ? " lacks" : " lack") + " became \"?\".\n";
}

// The window text is built once and shared by the expanded and outside sentences. Each of the four
// counts adds a sentence only when it is non-zero, so an event file without repeats adds nothing
// here.
void AddRepeats(std::string& text, const ConversionReport& r) {
    const std::string window = r.repeatFrom + " to " + r.repeatTo;
    if (r.repeatsExpanded > 0) {
        text += Count(r.repeatsExpanded, "repeating event: ", "repeating events: ") +
                Count(r.occurrences, "occurrence", "occurrences") + " loaded (" + window + ").\n";
    }
    if (r.repeatsOutside > 0) {
        text += Count(r.repeatsOutside, "repeating event has", "repeating events have") + " no occurrence from " +
                window + (r.repeatsOutside == 1 ? " and was" : " and were") + " not loaded.\n";
    }
    if (r.repeatsCapped > 0) {
        text += Count(r.repeatsCapped, "repeating event repeats", "repeating events repeat") + " too often and " +
                (r.repeatsCapped == 1 ? "was" : "were") + " stopped (at most " + std::to_string(kMaxOccurrences) +
                " occurrences an event).\n";
    }
    if (r.repeatsFirstOnly > 0) {
        text += Count(r.repeatsFirstOnly, "repeating event has a rule", "repeating events have rules") +
                " that could not be read: only the first occurrence is loaded.\n";
    }
}

// Every sentence is appended with its own trailing LF, so only the last one is removed and the
// summary ends without a line break; an empty text stays empty.
std::string Finish(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// "line 4", "lines 4, 9 and 12", "lines 4, 9, 12 and 5 more".
std::string LineList(const std::vector<size_t>& lines) {
    // A group always holds at least one line, because AddUnfinished pushes one on creation. Up to
    // three numbers are shown and the rest are only counted.
    constexpr size_t kShown = 3;
    if (lines.size() == 1) return "line " + std::to_string(lines.front());
    std::string text = "lines ";
    const size_t shown = std::min(lines.size(), kShown);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) text += i + 1 == shown && lines.size() <= kShown ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    if (lines.size() > kShown) text += " and " + std::to_string(lines.size() - kShown) + " more";
    return text;
}

// A linear search by reason keeps the groups in the order their reasons were first met. Lines are
// appended in the order they are noted, so front() is the first one noted.
void AddUnfinished(std::vector<ConversionReport::Unfinished>& groups, size_t line, const std::string& reason) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const ConversionReport::Unfinished& u) { return u.reason == reason; });
    if (group == groups.end()) group = groups.insert(groups.end(), ConversionReport::Unfinished{reason, {}});
    group->lines.push_back(line);
}

}  // namespace

// The count into the groups happens whatever keepFindings is; only the Finding depends on it,
// through Note.
void ConversionReport::NoteMalformed(size_t line, std::string object, const std::string& reason) {
    AddUnfinished(unfinished, line, reason);
    Note(Finding{Finding::Kind::Malformed, line, std::move(object), "", reason});
}

// These calendars go to a separate list so that UnfinishedSummary does not add them to the "Not
// converted" total.
void ConversionReport::NoteUnendedCalendar(size_t line, const std::string& reason) {
    AddUnfinished(unendedCalendars, line, reason);
    Note(Finding{Finding::Kind::Malformed, line, "VCALENDAR", "", reason + "; its whole events were converted"});
}

std::string UnfinishedSummary(const ConversionReport& report) {
    std::vector<std::pair<size_t, std::string>> parts;
    for (const auto& u : report.unfinished)
        parts.emplace_back(u.lines.size(),
                           std::to_string(u.lines.size()) + " " + u.reason + " (" + LineList(u.lines) + ")");
    std::string text;
    AddParts(text, "Not converted", parts);
    // Each reason for an unended calendar becomes a sentence of its own, outside the "Not
    // converted" total.
    for (const auto& u : report.unendedCalendars) {
        text += Count(u.lines.size(), "calendar ", "calendars ") + u.reason + " (" + LineList(u.lines) +
                "): every whole event in " + (u.lines.size() == 1 ? "it" : "them") + " was converted.\n";
    }
    return Finish(std::move(text));
}

// Compares the first noted line of every group across both lists. The strict < keeps the earlier
// group on a tie, so unfinished objects win over calendars with the same line.
std::string FirstUnfinished(const ConversionReport& report) {
    const ConversionReport::Unfinished* first = nullptr;
    for (const auto* groups : {&report.unfinished, &report.unendedCalendars}) {
        for (const auto& u : *groups) {
            if (first == nullptr || u.lines.front() < first->lines.front()) first = &u;
        }
    }
    if (first == nullptr) return {};
    return "line " + std::to_string(first->lines.front()) + ": " + first->reason;
}

// The switch names every Kind; the return after it only serves a value outside the enumeration.
const char* FindingKindName(Finding::Kind kind) {
    switch (kind) {
        case Finding::Kind::Skipped:
            return "skipped";
        case Finding::Kind::Malformed:
            return "malformed";
        case Finding::Kind::Mended:
            return "mended";
        case Finding::Kind::Shortened:
            return "shortened";
        case Finding::Kind::Transliterated:
            return "transliterated";
        case Finding::Kind::Replaced:
            return "replaced";
        case Finding::Kind::Expanded:
            return "expanded";
    }
    return "skipped";
}

std::string ContactSummary(const ConversionReport& r, const std::string& codePage) {
    // The converted sentence is always present, so a run with no contact still says "0 contacts
    // converted."
    std::string text = Count(r.converted, "contact", "contacts") + " converted.\n";
    AddParts(text, "Skipped",
             {{r.noName, Count(r.noName, "without a name", "without a name")},
              {r.notContact, Count(r.notContact, "object that is no contact", "objects that are no contacts")}});
    AddParts(
        text, "Mended",
        {{r.namesFromFn, Count(r.namesFromFn, "name taken from FN", "names taken from FN")},
         {r.namesFromOrg, Count(r.namesFromOrg, "name taken from ORG", "names taken from ORG")},
         {r.namesFromNickname, Count(r.namesFromNickname, "name taken from NICKNAME", "names taken from NICKNAME")},
         {r.namesFromEmail, Count(r.namesFromEmail, "name taken from EMAIL", "names taken from EMAIL")},
         {r.namesFromTel, Count(r.namesFromTel, "name taken from TEL", "names taken from TEL")},
         {r.cellNumbers, Count(r.cellNumbers, "CELL number as MOBILE#", "CELL numbers as MOBILE#")},
         {r.untypedNumbers,
          Count(r.untypedNumbers, "number without a type as HOME#", "numbers without a type as HOME#")}});
    AddReplaced(text, r, codePage);
    return Finish(std::move(text));
}

std::string EventSummary(const ConversionReport& r, const std::string& codePage) {
    // Sentences come in a fixed order: skipped, repeats, alarms, zones, further calendars, then
    // characters the code page lacks.
    std::string text = Count(r.converted, "event", "events") + " converted.\n";
    AddParts(text, "Skipped",
             {{r.noText, Count(r.noText, "without text", "without text")},
              {r.noDate, Count(r.noDate, "without a usable date", "without a usable date")},
              {r.tasks, Count(r.tasks, "task (the organizer has no tasks)", "tasks (the organizer has no tasks)")}});
    AddRepeats(text, r);
    if (r.alarmsDropped > 0) {
        text += Count(r.alarmsDropped, "alarm", "alarms") + " not on the event's first day " +
                (r.alarmsDropped == 1 ? "was" : "were") + " dropped.\n";
    }
    if (r.unknownZones > 0) {
        text += Count(r.unknownZones, "time", "times") + " in an unknown time zone " +
                (r.unknownZones == 1 ? "was" : "were") + " taken as local time.\n";
    }
    if (r.moreCalendars > 0) {
        text += Count(r.moreCalendars, "further calendar", "further calendars") + " in the file converted too.\n";
    }
    AddReplaced(text, r, codePage);
    return Finish(std::move(text));
}

}  // namespace download
