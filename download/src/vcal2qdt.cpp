// Converts the events of a vCalendar or iCalendar file into a QDT schedule.
#include "vcal2qdt.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <new>

#include "contact_limits.hpp"
#include "csv/csv_record.hpp"
#include "event_time.hpp"
#include "recoder.hpp"
#include "platform/text.hpp"
#include "platform/trace.hpp"
#include "qdt_writer.hpp"
#include "recurrence.hpp"
#include "vcc.hpp"

namespace download {

namespace {

constexpr std::array<std::string_view, 9> kScheduleTags{"TIM1", "TIM2", "ALRM", "MEM1", "ATTM",
                                                        "SRPT", "LKTM", "RPST", "CGR1"};
constexpr std::array<std::string_view, 9> kScheduleTitles{"START TIME",  "END TIME",    "ALARM TIME",
                                                          "DESCRIPTION", "ALARM FLAG",  "REPEAT FLAG",
                                                          "REPEAT LINK", "REPEAT INFO", "CATEGORY"};

constexpr std::string_view kDefaultCategory = "MISC.";
constexpr int kMaxTextLines = 49;
constexpr size_t kMaxTextBytes = 1536;
constexpr int kMaxDays = 31;
constexpr int kSecondsPerDay = 86400;
// 1 January of year 1 counted from 1 January 1970, plus one for counting from 1.
constexpr int kDayNumberOf1970 = 719163;

// Days from 1 January 1970 of a proleptic Gregorian date (month 1..12).
int DaysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reads a decimal number from at most width characters at pos, stopping at a non-digit.
int ReadNumber(std::string_view text, size_t pos, size_t width) {
    int value = 0;
    for (size_t i = pos; i < text.size() && i < pos + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

size_t SkipOne(std::string_view text, size_t pos, char c) {
    return pos < text.size() && text[pos] == c ? pos + 1 : pos;
}

// Appends value as width decimal digits, zeros in front; value is from 0 to 10^width - 1.
void AppendDigits(std::string& out, int value, int width) {
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

// A data-line time field, "YYYYMMDDhhmm  " or "YYYYMMDD      " without a time. Written digit by
// digit: it is made for every day of every event.
std::string TimeField(int dayNumber, const int* secondsOfDay) {
    int y = 0, m = 0, d = 0;
    DateOfDayNumber(dayNumber, y, m, d);
    const int hours = secondsOfDay != nullptr ? *secondsOfDay / 3600 : 0;
    const int minutes = secondsOfDay != nullptr ? *secondsOfDay / 60 % 60 : 0;
    auto fits = [](int value, int limit) { return value >= 0 && value < limit; };
    if (!fits(y, 10000) || !fits(m, 100) || !fits(d, 100) || !fits(hours, 100) || !fits(minutes, 100)) {
        // Never after the year check; printed as the format would print it.
        char buffer[64];
        if (secondsOfDay != nullptr)
            std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d  ", y, m, d, hours, minutes);
        else
            std::snprintf(buffer, sizeof buffer, "%04d%02d%02d      ", y, m, d);
        return buffer;
    }
    std::string field;
    field.reserve(14);
    AppendDigits(field, y, 4);
    AppendDigits(field, m, 2);
    AppendDigits(field, d, 2);
    if (secondsOfDay != nullptr) {
        AppendDigits(field, hours, 2);
        AppendDigits(field, minutes, 2);
        field.append("  ");
    } else {
        field.append("      ");
    }
    return field;
}

std::string DateTimeText(int dayNumber, int secondsOfDay) {
    return TimeField(dayNumber, &secondsOfDay);
}

std::string DateText(int dayNumber) {
    return TimeField(dayNumber, nullptr);
}

const std::string* FirstValue(const vCC& object, std::string_view name) {
    const vCCProperty* p = object.FindProperty(name);
    if (p == nullptr || p->values.empty()) return nullptr;
    return &p->values.front();
}

// The category of an event or calendar: the first CATEGORIES value, at most 16 bytes; an
// empty one counts as none.
const std::string* CategoryValue(const vCC& object) {
    const std::string* value = FirstValue(object, "CATEGORIES");
    return value != nullptr && !value->empty() ? value : nullptr;
}

std::string EventText(const vCC& object) {
    std::string text;
    if (const std::string* summary = FirstValue(object, "SUMMARY")) text.append(*summary).append("\r\n");
    if (const std::string* description = FirstValue(object, "DESCRIPTION")) text.append(*description).append("\r\n");
    if (const std::string* location = FirstValue(object, "LOCATION")) text.append(*location);
    return text;
}

void LimitEventText(std::string& text) {
    size_t pos = 0;
    for (int line = 1; line <= kMaxTextLines; ++line) {
        size_t next = kNoPosition;
        GetLine(text, pos, next);
        if (next == kNoPosition) {
            pos = kNoPosition;
            break;
        }
        pos = next;
    }
    if (pos != kNoPosition) text.resize(pos);  // a 50th line starts at pos
    if (text.size() > kMaxTextBytes) {
        text.resize(kMaxTextBytes);
        if (text.back() == '\r') text.push_back('\n');
    }
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7F) c = ' ';
    }
}

}  // namespace

int DayNumber(int year, int month, int day) {
    // Months outside 1..12 carry into the year.
    const int monthIndex = month - 1;
    const int carry = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    year += carry;
    month = monthIndex - carry * 12 + 1;
    return DaysFromCivil(year, month, 1) + (day - 1) + kDayNumberOf1970;
}

void DateOfDayNumber(int dayNumber, int& year, int& month, int& day) {
    const int z = dayNumber - kDayNumberOf1970 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

bool VDateTime::Parse(std::string_view text) {
    *this = VDateTime();
    if (text.empty()) return false;
    const size_t t = text.find('T');
    const std::string_view date = text.substr(0, t);
    std::string_view time;
    if (t != std::string_view::npos) {
        time = text.substr(t + 1);
        hasTime = !time.empty();
    }
    if (date.size() >= 8) {
        year = ReadNumber(date, 0, 4);
        size_t p = SkipOne(date, 4, '-');
        month = ReadNumber(date, p, 2);
        p = SkipOne(date, p + 2, '-');
        day = ReadNumber(date, p, 2);
    }
    if (hasTime && time.size() >= 6) {
        hour = ReadNumber(time, 0, 2);
        size_t p = SkipOne(time, 2, ':');
        minute = ReadNumber(time, p, 2);
        p = SkipOne(time, p + 2, ':');
        second = ReadNumber(time, p, 2);
    }
    // Seconds, minutes and hours past their range carry into the next unit, hours into the day.
    const long long total = static_cast<long long>(hour) * 3600 + minute * 60LL + second;
    secondsOfDay = static_cast<int>(total % kSecondsPerDay);
    dayNumber = DayNumber(year, month, day) + static_cast<int>(total / kSecondsPerDay);
    hour = secondsOfDay / 3600;
    minute = secondsOfDay / 60 % 60;
    second = secondsOfDay % 60;
    return true;
}

void VDateTime::DropSeconds() {
    secondsOfDay -= second;
    second = 0;
}

std::string vCSch::Text(const vCCProperty& p, const std::string& value) const {
    const std::string* charset = p.parameters.Other("CHARSET");
    RecodeChange change;
    std::string text = rules_->recoder.ToCodePage(value,
                                                  charset != nullptr  ? *charset
                                                  : rules_->iCalendar ? "UTF-8"
                                                                      : "",
                                                  &change);
    if (change.transliterated > 0 || change.replaced > 0)
        NoteRecoding(rules_->report, change, rules_->line, Label(), p.name);
    return text;
}

std::string vCSch::Label() const {
    const vCCProperty* summary = event_ != nullptr ? event_->FindProperty("SUMMARY") : nullptr;
    if (summary != nullptr && !summary->values.empty() && !platform::TrimBlanks(summary->values.front()).empty())
        return std::string(platform::TrimBlanks(summary->values.front()));
    return platform::TrimBlanks(name_).empty() ? std::string("VEVENT") : name_;
}

bool vCSch::FindAlarm(const vCC& object, const VDateTime& start, const VDateTime& end, VDateTime& alarm) const {
    bool unknownZone = false;
    for (const auto& child : object.Children()) {
        if (child->GetType() != "VALARM") continue;
        const vCCProperty* trigger = child->FindProperty("TRIGGER");
        if (trigger == nullptr || trigger->values.empty()) continue;
        const std::string value(platform::TrimBlanks(trigger->values.front()));
        long long seconds = 0;
        if (DurationSeconds(value, seconds)) {
            const std::string* related = trigger->parameters.Other("RELATED");
            const bool fromEnd = related != nullptr && platform::EqualsNoCaseAnsi(*related, "END");
            alarm = AddSeconds(fromEnd ? end : start, seconds);
        } else {
            // An absolute trigger is a UTC time.
            alarm = rules_->clock.ToLocal(value, nullptr, unknownZone);
        }
        return true;
    }
    const vCCProperty* aalarm = object.FindProperty("AALARM");
    if (aalarm == nullptr || aalarm->values.empty()) return false;
    // vCalendar 1.0: the run time comes first, before any snooze time and repeat count.
    const std::string& value = aalarm->values.front();
    alarm = rules_->clock.ToLocal(std::string_view(value).substr(0, value.find(';')), aalarm->parameters.Other("TZID"),
                                  unknownZone);
    return true;
}

void vCSch::Note(Finding::Kind kind, std::string_view field, std::string detail) const {
    if (!KeepsFindings()) return;
    rules_->report.Note({kind, rules_->line, Label(), std::string(field), std::move(detail)});
}

VDateTime vCSch::LocalTime(const vCCProperty& p, bool& unknownZone) const {
    bool unknown = false;
    const std::string* zone = p.parameters.Other("TZID");
    const VDateTime time = rules_->clock.ToLocal(platform::TrimBlanks(p.values.front()), zone, unknown);
    if (unknown) {
        unknownZone = true;
        Note(Finding::Kind::Mended, p.name,
             "time zone \"" + (zone != nullptr ? *zone : std::string()) +
                 "\" is unknown: the time is taken as local time");
    }
    return time;
}

bool vCSch::SetDataCurrent(const vCC& object) {
    event_ = &object;
    ConversionReport& report = rules_->report;
    const vCCProperty* categories = object.FindProperty("CATEGORIES");
    const std::string category =
        categories != nullptr && !categories->values.empty() ? Text(*categories, categories->values.front()) : "";
    // A category that is empty once cleaned of control bytes is no category.
    const std::string cleaned = CleanCategory(category);
    category_ = !cleaned.empty() ? cleaned : std::string(kDefaultCategory);

    // Only the event's own texts: those of its VALARMs are children now.
    std::string text;
    if (const vCCProperty* p = object.FindProperty("SUMMARY"); p != nullptr && !p->values.empty())
        text.append(Text(*p, p->values.front())).append("\r\n");
    if (const vCCProperty* p = object.FindProperty("DESCRIPTION"); p != nullptr && !p->values.empty())
        text.append(Text(*p, p->values.front())).append("\r\n");
    if (const vCCProperty* p = object.FindProperty("LOCATION"); p != nullptr && !p->values.empty())
        text.append(Text(*p, p->values.front()));
    if (text.empty()) {
        ++report.noText;
        Note(Finding::Kind::Skipped, "", "no text: no SUMMARY, DESCRIPTION or LOCATION");
        return false;
    }
    if (KeepsFindings()) {
        name_ = text.substr(0, text.find_first_of("\r\n"));
        const size_t bytes = text.size();
        const int lines = CountLines(text);
        LimitEventText(text);
        if (text.size() < bytes) {
            const int linesNow = CountLines(text);
            Note(Finding::Kind::Shortened, "DESCRIPTION",
                 "cut to " + std::to_string(text.size()) + " of " + std::to_string(bytes) + " bytes" +
                     (linesNow < lines ? ", " + std::to_string(linesNow) + " of " + std::to_string(lines) + " lines"
                                       : "") +
                     ": an event's text holds at most " + std::to_string(kMaxTextLines) + " lines and " +
                     std::to_string(kMaxTextBytes) + " bytes");
        }
        if (CutCategory(category).size() < category.size())
            Note(Finding::Kind::Shortened, "CATEGORY",
                 "cut to " + std::to_string(CutCategory(category).size()) + " bytes, the most a category holds");
    } else {
        LimitEventText(text);
    }

    const vCCProperty* startProperty = object.FindProperty("DTSTART");
    if (startProperty == nullptr || startProperty->values.empty()) {
        ++report.noDate;
        Note(Finding::Kind::Skipped, "", "no date: no DTSTART");
        return false;
    }
    bool unknownZone = false;
    const VDateTime start = LocalTime(*startProperty, unknownZone);
    VDateTime end = start;
    long long seconds = 0;
    if (const vCCProperty* p = object.FindProperty("DTEND"); p != nullptr && !p->values.empty()) {
        end = LocalTime(*p, unknownZone);
    } else if (const vCCProperty* d = object.FindProperty("DURATION");
               d != nullptr && !d->values.empty() &&
               DurationSeconds(platform::TrimBlanks(d->values.front()), seconds)) {
        end = AddSeconds(start, seconds);
    }
    // An event that ends at midnight ends with the day before: it takes no minute of that day.
    if (start.hasTime && end.hasTime && end.secondsOfDay == 0 && end.dayNumber > start.dayNumber) {
        end = AddSeconds(end, -60);
    }
    // An all-day event of iCalendar ends before its DTEND day.
    if (rules_->iCalendar && !start.hasTime && !end.hasTime && end.dayNumber > start.dayNumber) {
        end = AddSeconds(end, -86400);
    }
    VDateTime alarm;
    const bool hasAlarm = FindAlarm(object, start, end, alarm);
    if (unknownZone) ++report.unknownZones;
    start_ = start;
    end_ = end;
    alarm_ = alarm;
    text_ = text;
    if (!BuildDays(start, end, hasAlarm ? &alarm : nullptr, text)) {
        ++report.noDate;
        Note(Finding::Kind::Skipped, "", "no usable date: a year outside 1901 to 2099, or it ends before it starts");
        return false;
    }
    if (alarmError_) Note(Finding::Kind::Skipped, "ALARM TIME", "the alarm is not on the event's first day");
    if (const int days = end.dayNumber - start.dayNumber + 1; days > kMaxDays) {
        Note(Finding::Kind::Shortened, "END TIME",
             "lasts " + std::to_string(days) + " days: loaded for its first " + std::to_string(kMaxDays));
    }
    if (object.FindProperty("RRULE") != nullptr || object.FindProperty("RDATE") != nullptr) ++report.recurring;
    return true;
}

bool vCSch::SetData(const vCC& object) {
    if (!object.IsParsed() || object.GetType() != "VEVENT") return false;
    if (rules_ != nullptr) return SetDataCurrent(object);
    const std::string* category = CategoryValue(object);
    const std::string cleaned = category != nullptr ? CleanCategory(*category) : std::string();
    category_ = !cleaned.empty() ? cleaned : std::string(kDefaultCategory);

    std::string text = EventText(object);
    if (text.empty()) return false;
    LimitEventText(text);

    const std::string* startText = FirstValue(object, "DTSTART");
    if (startText == nullptr) return false;
    const std::string* endText = FirstValue(object, "DTEND");
    if (endText == nullptr) endText = startText;
    const std::string* alarmText = FirstValue(object, "AALARM");
    hasAlarm_ = alarmText != nullptr;

    VDateTime start, end, alarm;
    start.Parse(*startText);
    end.Parse(*endText);
    if (hasAlarm_) alarm.Parse(*alarmText);
    return BuildDays(start, end, hasAlarm_ ? &alarm : nullptr, text);
}

bool vCSch::MoveTo(const VDateTime& start) {
    const long long shift = (static_cast<long long>(start.dayNumber) - start_.dayNumber) * kSecondsPerDay +
                            start.secondsOfDay - start_.secondsOfDay;
    const VDateTime alarm = AddSeconds(alarm_, shift);
    // Whether this occurrence's alarm is on its own first day is worked out afresh.
    alarmOnStartDay_ = false;
    return BuildDays(start, AddSeconds(end_, shift), hasAlarm_ ? &alarm : nullptr, text_);
}

bool vCSch::BuildDays(VDateTime start, VDateTime end, const VDateTime* alarmTime, const std::string& text) {
    if (start.hasTime) start.DropSeconds();
    if (end.hasTime) end.DropSeconds();
    if (start.year < 1901 || start.year > 2099 || end.year < 1901 || end.year > 2099) return false;
    hasAlarm_ = alarmTime != nullptr;
    const VDateTime alarm = hasAlarm_ ? *alarmTime : VDateTime();

    const int s = start.dayNumber;
    const int e = end.dayNumber;
    if (e < s) return false;
    if (s == e && end.secondsOfDay < start.secondsOfDay) return false;
    if (hasAlarm_) {
        if (alarm.dayNumber == s)
            alarmOnStartDay_ = true;
        else
            alarmError_ = true;
    }

    const int last = e - s + 1 > kMaxDays ? s + kMaxDays - 1 : e;
    const bool sameMoment = s == e && start.secondsOfDay == end.secondsOfDay;
    days_.clear();
    const int dayCount = last - s + 1;
    days_.reserve(dayCount > 0 ? static_cast<size_t>(dayCount) : 0);
    for (int d = s; d <= last; ++d) {
        TSch day;
        if (!start.hasTime) {
            day.start = DateText(d);
            day.end = day.start;
        } else {
            day.start = DateTimeText(d, d == s ? start.secondsOfDay : 0);
            if (sameMoment)
                day.end = DateText(d);
            else if (d != e)
                day.end = DateTimeText(d, 23 * 3600 + 59 * 60);
            else
                day.end = DateTimeText(d, end.secondsOfDay);
        }
        if (d == s && alarmOnStartDay_) day.alarm = DateTimeText(s, alarm.secondsOfDay);
        day.text = text;
        days_.push_back(std::move(day));
    }
    return true;
}

std::string vCSch::DataLines() const {
    std::string lines;
    const std::string hexCategory = QdtHex(category_);
    std::string lastText;
    std::string field;
    for (const TSch& day : days_) {
        if (field.empty() || day.text != lastText) {
            field = QdtText(day.text);
            lastText = day.text;
        }
        csv::CSVRecord record(csv::CSVRecord::AddRule::RefuseQuoteComma);
        record.Add("D", true);
        record.Add(" ", true);
        record.Add(day.start, true);
        record.Add(day.end, true);
        if (day.alarm.empty())
            record.Add("", false);
        else
            record.Add(day.alarm, true);
        record.Add(field, false);
        record.Add(day.alarm.empty() ? " " : "*", true);
        record.Add("00", true);
        record.Add("", false);
        record.Add("", false);
        record.Add(hexCategory, true);
        record.Add("", false);
        lines.append(record.Text()).append("\r\n");
    }
    return lines;
}

namespace {

// Writes the schedule file: the header once, then the events' day records.
class ScheduleWriter {
public:
    ScheduleWriter(std::ostream& out, std::string_view title, std::vector<std::string>* itemKeys)
        : out_(out), title_(title), itemKeys_(itemKeys) {}

    // The UID of the event whose days are written next (empty: none).
    void SetEventUid(std::string uid) { uid_ = std::move(uid); }

    void WriteHeader(std::string category) {
        headerCategory_ = std::move(category);
        const std::vector<std::string_view> tags(kScheduleTags.begin(), kScheduleTags.end());
        const std::vector<std::string_view> titles(kScheduleTitles.begin(), kScheduleTitles.end());
        WriteQdtHeader(out_, "SCHEDULE", QdtTitle(title_), headerCategory_, "", 'D', tags, titles, "Quick Memo");
        headerWritten_ = true;
    }

    void Write(vCSch& schedule) {
        if (!headerWritten_) WriteHeader(schedule.Category());
        schedule.SetCategory(headerCategory_);
        out_ << schedule.DataLines();
        // Each day and each occurrence is an item of its own: the event's UID and its start.
        if (itemKeys_ == nullptr) return;
        for (const TSch& day : schedule.Days())
            itemKeys_->push_back(uid_.empty() ? "event:" + day.start + '\t' + day.text
                                              : "uid:" + uid_ + '\t' + day.start);
    }

    bool HeaderWritten() const { return headerWritten_; }

private:
    std::ostream& out_;
    std::string_view title_;
    bool headerWritten_ = false;
    std::string headerCategory_;
    std::vector<std::string>* itemKeys_;
    std::string uid_;
};

// An object of the calendar that is no event, noted by its summary (or its type).
void NoteOtherObject(ConversionReport& report, size_t line, const vCC& object, std::string detail) {
    if (!report.keepFindings) return;
    const vCCProperty* summary = object.FindProperty("SUMMARY");
    std::string name = summary != nullptr && !summary->values.empty() ? summary->values.front() : object.GetType();
    report.Note({Finding::Kind::Skipped, line, std::move(name), "", std::move(detail)});
}

bool IsICalendar(const vCC& calendar) {
    const vCCProperty* version = calendar.FindProperty("VERSION");
    return version != nullptr && !version->values.empty() &&
           platform::TrimBlanks(version->values.front()).substr(0, 1) == "2";
}

// Writes each occurrence of a repeating event inside the window, counts them and notes what
// was done; false when the event itself writes none. A rule that cannot be read leaves the
// event's first occurrence, as SetData built it.
bool WriteOccurrences(const vCC& event, vCSch& schedule, ScheduleWriter& writer, const EventClock& clock,
                      const RepeatWindow& window, const MovedOccurrences& moved, ConversionReport& counts) {
    const Occurrences found = ExpandOccurrences(event, clock, window, moved);
    if (found.unreadableRule) {
        ++counts.repeatsFirstOnly;
        schedule.Note(Finding::Kind::Shortened, "RRULE", "rule not understood: only the first occurrence");
        writer.Write(schedule);
        return true;
    }
    size_t written = 0;
    int first = window.toDay + 1, last = window.fromDay - 1;
    auto span = [&](const VDateTime& start) {
        first = std::min(first, start.dayNumber);
        last = std::max(last, start.dayNumber);
    };
    for (const VDateTime& start : found.starts) {
        if (!schedule.MoveTo(start)) continue;
        writer.Write(schedule);
        ++written;
        span(start);
    }
    const std::string uid = EventUid(event);
    const std::vector<VDateTime> movedHere = uid.empty() ? std::vector<VDateTime>() : moved.LoadedIn(uid, window);
    for (const VDateTime& start : movedHere) span(start);
    const size_t loaded = written + movedHere.size();
    if (found.capped) {
        ++counts.repeatsCapped;
        schedule.Note(Finding::Kind::Shortened, "RRULE",
                      "stopped at " + std::to_string(kMaxOccurrences) + " occurrences");
    }
    if (loaded == 0) {
        // A rule stopped before it reached the window is said as stopped, not as empty.
        if (!found.capped) {
            ++counts.repeatsOutside;
            schedule.Note(Finding::Kind::Skipped, "",
                          "no occurrence from " + IsoDate(window.fromDay) + " to " + IsoDate(window.toDay));
        }
        return false;
    }
    ++counts.repeatsExpanded;
    counts.occurrences += loaded;
    schedule.Note(Finding::Kind::Expanded, "",
                  std::to_string(loaded) + (loaded == 1 ? " occurrence" : " occurrences") + " from " + IsoDate(first) +
                      " to " + IsoDate(last));
    return written > 0;
}

}  // namespace

bool vCalendar2QDT(const std::string& inputPath, const std::string& outputPath, std::string_view title,
                   const AlarmWarning& warn, const ConvertOptions& options, ConversionReport* report,
                   const ConversionProgress& progress) {
    const ReadMode mode = options.Mode();
    // The file is read in pieces and each calendar's events are converted one at a time, so
    // a large calendar needs about its own size in memory, not many times that.
    ObjectReader reader(inputPath, mode);
    if (!reader.Opened()) return false;
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    ConversionReport unused;
    ConversionReport& counts = report != nullptr ? *report : unused;
    counts.Restart();
    const RepeatWindow window = options.repeatWindow.value_or(DefaultRepeatWindow());
    counts.repeatFrom = IsoDate(window.fromDay);
    counts.repeatTo = IsoDate(window.toDay);
    // Occurrences moved by events of their own, wherever in the file they stand.
    const MovedOccurrences moved = options.classic ? MovedOccurrences() : GatherMovedOccurrences(inputPath);
    TextRecoder recoder(options.codePage, options.transliterate);
    ScheduleWriter writer(out, title, options.itemKeys);
    size_t objects = 0;

    for (bool first = true;; first = false) {
        CutObject cut = reader.NextObject();
        if (cut.status == SelectStatus::NoBegin) {
            if (!first) break;
            platform::Trace("SelectvCCString() failed\n");
            return false;
        }
        // The classic rules end the conversion at an unfinished or broken object, as they
        // always did; the current ones convert every event that is whole and count the rest.
        if (options.classic && cut.status != SelectStatus::Found) {
            counts.NoteMalformed(cut.firstLine, "VCALENDAR", UnendedReason(cut.status));
            return false;
        }
        size_t damagedEvents = 0;
        const std::string unendedCalendar = UnendedReason(cut.status);
        vCC calendar(0, mode);
        calendar.SetText(std::move(cut.text));
        // First the calendar's own lines and its time zones, which every event needs wherever
        // they stand; the events are parsed only in the second pass (under the classic rules in
        // the first too, so a malformed event ends the run before any message about the others).
        EventClock clock;
        if (!options.classic)
            calendar.SetDamageSink([](size_t, const std::string&, SelectStatus, const std::string&) {});
        try {
            calendar.ParseStreaming(
                [&clock](vCC& child) {
                    if (child.GetType() == "VTIMEZONE") clock.AddZone(child.Text());
                },
                options.classic);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& damage) {
            counts.NoteMalformed(cut.firstLine, "VCALENDAR", DamageReason(damage));
            if (options.classic) return false;
            if (reader.AtEnd()) break;
            continue;
        }
        if (calendar.GetType() != "VCALENDAR") {
            if (first) return false;
            platform::Trace("not a VCALENDAR: %s\n", calendar.GetType().c_str());
            continue;
        }
        if (!first) ++counts.moreCalendars;
        if (!writer.HeaderWritten()) {
            // A control byte in the header's category would end or break the header.
            if (const std::string* category = CategoryValue(calendar)) {
                const std::string cleaned = CleanCategory(
                    options.classic ? *category : recoder.ToCodePage(*category, IsICalendar(calendar) ? "UTF-8" : ""));
                if (!cleaned.empty()) writer.WriteHeader(cleaned);
            }
        }
        EventRules rules{clock, recoder, counts, IsICalendar(calendar)};
        auto convert = [&](vCC& event) {
            ++objects;
            rules.line = cut.lines.FileLine(event.LineIndex());
            if (event.GetType() == "VTODO") {
                ++counts.tasks;
                NoteOtherObject(counts, rules.line, event, "a task: the organizer has no tasks");
            } else if (event.GetType() == "VJOURNAL") {
                NoteOtherObject(counts, rules.line, event, "a journal entry: the organizer has no journal");
            }
            if (event.GetType() != "VEVENT") return;
            // A moved or cancelled occurrence of a series in the file loads only inside the window.
            if (!options.classic && IsMovedOccurrence(event) && moved.HasSeries(EventUid(event)) &&
                !LoadsMovedOccurrence(event, clock, window))
                return;
            vCSch schedule = options.classic ? vCSch() : vCSch(rules);
            writer.SetEventUid(EventUid(event));
            if (!schedule.SetData(event)) {
                platform::Trace("sch.SetData() failed.\n");
                return;
            }
            const bool repeats = !options.classic && IsRepeating(event) && !IsMovedOccurrence(event);
            if (repeats && !WriteOccurrences(event, schedule, writer, clock, window, moved, counts)) return;
            if (schedule.AlarmError()) {
                if (!options.classic)
                    ++counts.alarmsDropped;
                else if (warn)
                    warn("Alarm error in vCalender data");
            }
            if (!repeats) {
                const std::string ownCategory = schedule.Category();
                writer.Write(schedule);
                if (counts.keepFindings && schedule.Category() != ownCategory)
                    counts.Note(
                        {Finding::Kind::Mended, rules.line, schedule.Label(), "CATEGORY",
                         "one category per file: \"" + schedule.Category() + "\" in place of \"" + ownCategory + "\""});
            }
            ++counts.converted;
        };
        // An event that did not end inside a calendar that did not end either is unfinished for
        // the calendar's reason.
        if (!options.classic) {
            calendar.SetDamageSink([&](size_t lineIndex, const std::string& type, SelectStatus status,
                                       const std::string& reason) {
                ++damagedEvents;
                const bool calendarsReason = status == SelectStatus::Unclosed && !unendedCalendar.empty();
                counts.NoteMalformed(cut.lines.FileLine(lineIndex), type, calendarsReason ? unendedCalendar : reason);
            });
        }
        // Each child of the calendar and the children of that child, in file order. An event
        // the converter cannot take is passed over under the current rules; under the classic
        // ones it ends the conversion.
        try {
            calendar.ParseStreaming([&](vCC& child) {
                try {
                    convert(child);
                    for (const auto& grandchild : child.Children()) convert(*grandchild);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& damage) {
                    if (options.classic) throw;
                    ++damagedEvents;
                    counts.NoteMalformed(cut.lines.FileLine(child.LineIndex()), child.GetType(), DamageReason(damage));
                }
                if (progress) progress(objects, reader.BytesRead(), reader.FileSize());
            });
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& damage) {
            counts.NoteMalformed(cut.firstLine, "VCALENDAR", DamageReason(damage));
            if (options.classic) return false;
        }
        // A calendar that did not end, though every event in it did, is named itself.
        if (damagedEvents == 0 && !unendedCalendar.empty()) counts.NoteUnendedCalendar(cut.firstLine, unendedCalendar);
        counts.replaced = recoder.Replaced();
        counts.transliterated = recoder.Transliterated();
        // Only the first calendar of a file counts under the classic rules.
        if (options.classic || reader.AtEnd()) break;
    }
    if (reader.Failed() || !writer.HeaderWritten()) return false;
    WriteQdtTrailer(out);
    out.close();
    // A file that could not be written completely is no conversion.
    return !out.fail();
}

}  // namespace download
