#pragma once
// Organizer records as files other programs read: vCard 3.0 for contacts, iCalendar 2.0 for
// the schedule and anniversaries, plain text for memos; all UTF-8 with CR LF where the
// format asks for it.
#include <string>
#include <vector>

#include "record_layouts.hpp"

namespace rvtool {

std::string ContactsToVCard(const std::vector<Contact>& contacts);
std::string ScheduleToICalendar(const std::vector<Appointment>& entries, const std::string& stamp);
// Each anniversary is a yearly all-day event from its day in 2000 (a leap year, so that
// 29 February is a day like the others); the organizer keeps no year.
std::string AnniversariesToICalendar(const std::vector<Anniversary>& entries, const std::string& stamp);
// Title line, the text, an empty line between memos.
std::string MemosToText(const std::vector<Memo>& memos);

// One content line of vCard or iCalendar, folded at 75 octets without cutting a UTF-8
// character, ended with CR LF.
std::string FoldLine(const std::string& line);
// A TEXT value: backslash, semicolon, comma and line breaks escaped.
std::string EscapeText(const std::string& utf8);

}  // namespace rvtool
