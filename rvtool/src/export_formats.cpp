// Writers of the vCard, iCalendar and memo text exports.
#include "export_formats.hpp"

#include <chrono>
#include <cstdio>

#include "charset.hpp"

namespace rvtool {

namespace {

// No content line, the CR LF excluded, is longer than 75 octets.
constexpr size_t kFoldOctets = 75;
constexpr int kAnniversaryYear = 2000;

// A TAB inside an organizer text stands for a line break of the text that was loaded.
std::string Lines(const std::string& organizerText) {
    // Conversion to UTF-8 comes first, then tabs become line breaks and trailing breaks are
    // trimmed. "Call\tBob\t" becomes "Call\nBob".
    std::string text = Cp1252ToUtf8(organizerText);
    for (char& c : text)
        if (c == '\t') c = '\n';
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string Utf8(const std::string& organizerText) {
    return Cp1252ToUtf8(organizerText);
}

// Every property goes through FoldLine, so each one ends with CR LF.
std::string Property(const std::string& name, const std::string& value) {
    return FoldLine(name + ":" + value);
}

// Escaping happens before folding, so the CR LF and blank that folding inserts are never escaped.
std::string Text(const std::string& name, const std::string& utf8) {
    return Property(name, EscapeText(utf8));
}

// Date(2024, 3, 7) gives "20240307".
std::string Date(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

// Seconds are always 00 and no time zone suffix is added. A start at 9:05 gives "T090500", which
// fills all 8 bytes with the terminator.
std::string DateTime(int year, int month, int day, const ClockTime& time) {
    char text[8];
    std::snprintf(text, sizeof text, "T%02d%02d00", time.hour, time.minute);
    return Date(year, month, day) + text;
}

// std::chrono date arithmetic carries over month and year ends. 2000-02-28 gives "20000229" and
// 2024-12-31 gives "20250101". The next day serves as the end of an all-day event.
std::string NextDay(int year, int month, int day) {
    using namespace std::chrono;
    year_month_day next{sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                                 std::chrono::day{static_cast<unsigned>(day)}} +
                        days{1}};
    return Date(static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
                static_cast<int>(static_cast<unsigned>(next.day())));
}

// For example "schedule-12-20240307@rvtool". The date is part of the UID, so the same id on
// another day gives a different UID.
std::string Uid(const char* app, uint16_t id, const std::string& date) {
    char text[64];
    std::snprintf(text, sizeof text, "%s-%u-%s@rvtool", app, static_cast<unsigned>(id), date.c_str());
    return text;
}

const char* PhoneType(PhoneKind kind) {
    switch (kind) {
        case PhoneKind::Home:
            return "HOME,VOICE";
        case PhoneKind::Work:
            return "WORK,VOICE";
        case PhoneKind::Fax:
            return "FAX";
        case PhoneKind::Other:
            return "VOICE";
        case PhoneKind::Mobile:
            return "CELL,CAR";  // CAR is what the loader reads as mobile
        case PhoneKind::Pager:
            return "PAGER";
    }
    // Reached only for a value outside the listed kinds.
    return "VOICE";
}

std::string CalendarHead() {
    return Property("BEGIN", "VCALENDAR") + Property("VERSION", "2.0") +
           Property("PRODID", "-//Organizer link suite//rvtool//EN") + Property("CALSCALE", "GREGORIAN");
}

// First line of an entry's text as the summary, the rest as the description; gives the
// summary.
std::string SummaryAndDescription(const std::string& organizerText, std::string& out) {
    // Text without a line break becomes the whole summary and gets no DESCRIPTION. substr with
    // npos takes everything.
    std::string text = Lines(organizerText);
    size_t lineEnd = text.find('\n');
    std::string summary = text.substr(0, lineEnd);
    out += Text("SUMMARY", summary);
    if (lineEnd != std::string::npos) out += Text("DESCRIPTION", text.substr(lineEnd + 1));
    return summary;
}

}  // namespace

std::string FoldLine(const std::string& line) {
    std::string out;
    // Reserves room for one CR LF and blank per 75 octets plus the final CR LF.
    out.reserve(line.size() + line.size() / kFoldOctets * 3 + 2);
    size_t lineOctets = 0;
    size_t limit = kFoldOctets;
    for (size_t i = 0; i < line.size();) {
        size_t length = 1;
        auto lead = static_cast<unsigned char>(line[i]);
        // The lead byte sets the character's length. Continuation bytes met on their own count as
        // one octet.
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // A sequence cut short at the end of the line is clamped so that append never reads past
        // it.
        length = std::min(length, line.size() - i);
        if (lineOctets + length > limit) {
            out += "\r\n ";
            lineOctets = 0;
            // Lines are split before a character that would overflow. 200 ASCII octets fold into
            // lines of 75, 74 and 51.
            limit = kFoldOctets - 1;  // the leading blank counts
        }
        out.append(line, i, length);
        lineOctets += length;
        i += length;
    }
    // Every result ends with CR LF, even for an empty line.
    out += "\r\n";
    return out;
}

std::string EscapeText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ';':
                out += "\\;";
                break;
            case ',':
                out += "\\,";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                // CR is dropped, so a CR LF pair becomes a single \n.
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string ContactsToVCard(const std::vector<Contact>& contacts) {
    std::string out;
    for (const Contact& contact : contacts) {
        std::string family = Utf8(contact.familyName);
        std::string given = Utf8(contact.givenName);
        // Given and family name joined by a blank, or whichever of them is present. Both empty
        // give an empty FN.
        std::string full = given.empty() ? family : family.empty() ? given : given + " " + family;
        out += Property("BEGIN", "VCARD") + Property("VERSION", "3.0");
        // N holds the family name, then the given name, then three empty components.
        out += Property("N", EscapeText(family) + ";" + EscapeText(given) + ";;;");
        out += Text("FN", full);
        for (const Phone& phone : contact.phones)
            out += Text(std::string("TEL;TYPE=") + PhoneType(phone.kind), Utf8(phone.number));
        // Only the first address is marked PREF.
        for (size_t i = 0; i < contact.emails.size(); ++i)
            out += Text(i == 0 ? "EMAIL;TYPE=INTERNET,PREF" : "EMAIL;TYPE=INTERNET", Utf8(contact.emails[i]));
        // The organizer keeps street, city and state joined by blanks: they come back as the
        // street of the address.
        if (!contact.homeAddress.empty())
            out += Property("ADR;TYPE=HOME", ";;" + EscapeText(Lines(contact.homeAddress)) + ";;;;");
        if (!contact.workAddress.empty())
            out += Property("ADR;TYPE=WORK", ";;" + EscapeText(Lines(contact.workAddress)) + ";;;;");
        out += Property("END", "VCARD");
    }
    return out;
}

std::string ScheduleToICalendar(const std::vector<Appointment>& entries, const std::string& stamp) {
    std::string out = CalendarHead();
    for (const Appointment& entry : entries) {
        // The date serves both the UID and an all-day DTSTART.
        std::string date = Date(entry.year, entry.month, entry.day);
        out += Property("BEGIN", "VEVENT");
        out += Property("UID", Uid("schedule", entry.id, date));
        out += Property("DTSTAMP", stamp);
        // A timed entry gets DTEND only when it has an end time. An all-day one always ends on the
        // next day.
        if (entry.start) {
            out += Property("DTSTART", DateTime(entry.year, entry.month, entry.day, *entry.start));
            if (entry.end) out += Property("DTEND", DateTime(entry.year, entry.month, entry.day, *entry.end));
        } else {
            out += Property("DTSTART;VALUE=DATE", date);
            out += Property("DTEND;VALUE=DATE", NextDay(entry.year, entry.month, entry.day));
        }
        // The summary is kept for the alarm's DESCRIPTION.
        std::string summary = SummaryAndDescription(entry.text, out);
        if (entry.alarm) {
            // The organizer rings at the start; it keeps no other alarm time.
            out += Property("BEGIN", "VALARM") + Property("ACTION", "DISPLAY");
            out += Text("DESCRIPTION", summary);
            out += Property("TRIGGER;RELATED=START", "PT0S") + Property("END", "VALARM");
        }
        out += Property("END", "VEVENT");
    }
    out += Property("END", "VCALENDAR");
    return out;
}

std::string AnniversariesToICalendar(const std::vector<Anniversary>& entries, const std::string& stamp) {
    std::string out = CalendarHead();
    for (const Anniversary& entry : entries) {
        // Every anniversary starts in the year 2000.
        std::string date = Date(kAnniversaryYear, entry.month, entry.day);
        out += Property("BEGIN", "VEVENT");
        out += Property("UID", Uid("anniversary", entry.id, date));
        out += Property("DTSTAMP", stamp);
        out += Property("DTSTART;VALUE=DATE", date);
        out += Property("DTEND;VALUE=DATE", NextDay(kAnniversaryYear, entry.month, entry.day));
        out += Property("RRULE", "FREQ=YEARLY");
        // TRANSPARENT keeps the yearly event from counting as busy time.
        out += Property("TRANSP", "TRANSPARENT");
        SummaryAndDescription(entry.text, out);
        out += Property("END", "VEVENT");
    }
    out += Property("END", "VCALENDAR");
    return out;
}

std::string MemosToText(const std::vector<Memo>& memos) {
    std::string out;
    for (size_t i = 0; i < memos.size(); ++i) {
        // A blank line separates memos, with none before the first.
        if (i > 0) out += "\n";
        std::string title = Utf8(memos[i].title);
        for (char& c : title)
            if (c == '\t') c = ' ';
        out += title + "\n";
        std::string body = Lines(memos[i].body);
        // A memo with an empty body prints only its title line.
        if (!body.empty()) out += body + "\n";
    }
    return out;
}

}  // namespace rvtool
