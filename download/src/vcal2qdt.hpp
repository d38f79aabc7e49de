#pragma once
// vCalendar events to a QDT file of data type SCHEDULE.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_report.hpp"
#include "convert_options.hpp"

namespace download {

class vCC;
class vCCProperty;
class EventClock;
class TextRecoder;

// What the current rules need while an event is converted.
struct EventRules {
    const EventClock& clock;
    TextRecoder& recoder;
    ConversionReport& report;
    // iCalendar 2.0: UTF-8 unless a value says otherwise, and a date-only end is exclusive.
    bool iCalendar = false;
    // The event's first line in the file, for its findings; 0 when not known.
    size_t line = 0;
};

// A vCalendar date-time as written: no time-zone conversion.
struct VDateTime {
    bool hasTime = false;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Days from 1 January of year 1 (day 1), proleptic Gregorian calendar.
    int dayNumber = 0;
    int secondsOfDay = 0;

    // False for an empty text (the value then stays zero).
    bool Parse(std::string_view text);
    // Drops the seconds (rounds down to the minute).
    void DropSeconds();
};

// Day number (1 January of year 1 is day 1) and back.
int DayNumber(int year, int month, int day);
void DateOfDayNumber(int dayNumber, int& year, int& month, int& day);

// One day of an event: the texts of its data line.
struct TSch {
    std::string text;
    std::string start;
    std::string end;
    std::string alarm;
};

class vCSch {
public:
    vCSch() = default;
    // Current rules: local times, VALARM alarms, recoded text, recurring events counted.
    explicit vCSch(const EventRules& rules) : rules_(&rules) {}
    virtual ~vCSch() = default;
    // Builds the day records of one VEVENT; false when the event is not converted.
    bool SetData(const vCC& object);

    const std::vector<TSch>& Days() const { return days_; }
    const std::string& Category() const { return category_; }
    void SetCategory(std::string category) { category_ = std::move(category); }
    bool HasAlarm() const { return hasAlarm_; }
    bool AlarmError() const { return alarmError_; }
    // Current rules: the day records of the same event starting at start (local time) instead,
    // as long as before and with its alarm as far before; false when the dates cannot be used.
    bool MoveTo(const VDateTime& start);
    // The data lines of all days, CR LF included, with the category as it is now.
    std::string DataLines() const;
    // How findings name this event: its SUMMARY as read, else the first line of its text,
    // else "VEVENT".
    std::string Label() const;
    // A finding about this event, with its line, when the current rules keep findings.
    void Note(Finding::Kind kind, std::string_view field, std::string detail) const;
    bool KeepsFindings() const { return rules_ != nullptr && rules_->report.keepFindings; }

private:
    bool SetDataCurrent(const vCC& object);
    // The day records of an event from start to end; alarm may be null.
    bool BuildDays(VDateTime start, VDateTime end, const VDateTime* alarm, const std::string& text);
    std::string Text(const vCCProperty& p, const std::string& value) const;
    // The event's alarm under the current rules: its first VALARM with a TRIGGER, else AALARM.
    bool FindAlarm(const vCC& object, const VDateTime& start, const VDateTime& end, VDateTime& alarm) const;
    // A time of property p in local time; an unknown zone is counted and noted.
    VDateTime LocalTime(const vCCProperty& p, bool& unknownZone) const;

    const EventRules* rules_ = nullptr;
    const vCC* event_ = nullptr;  // the event being converted
    std::vector<TSch> days_;
    // The first occurrence, which MoveTo shifts.
    VDateTime start_, end_, alarm_;
    std::string text_;
    bool hasAlarm_ = false;
    bool alarmOnStartDay_ = false;
    bool alarmError_ = false;
    std::string category_;
    std::string name_ = "VEVENT";  // the first line of its text, once known
};

// Shown to the user, once per event whose alarm is not on its start day.
using AlarmWarning = std::function<void(const std::string& text)>;

// Converts the events of the first VCALENDAR of the input file (of every VCALENDAR under the
// current rules); false when the file has no VCALENDAR first or nothing to write. Classic
// options unless told otherwise; report, when given, receives the counts.
bool vCalendar2QDT(const std::string& inputPath, const std::string& outputPath, std::string_view title,
                   const AlarmWarning& warn, const ConvertOptions& options = ConvertOptions::Classic(),
                   ConversionReport* report = nullptr, const ConversionProgress& progress = {});

}  // namespace download
