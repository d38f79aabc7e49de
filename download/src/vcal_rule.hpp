#pragma once
// Repeat rules of vCalendar 1.0 ("W1 MO TH #10", "MP1 1+ MO #12") written as iCalendar rules.
#include <optional>
#include <string>
#include <string_view>

namespace download {

// The iCalendar RRULE value ("FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH;COUNT=10") of a vCalendar 1.0
// rule; startWeekday (0 Sunday .. 6 Saturday) stands in for a monthly position without a
// weekday. Nothing for a rule this reader does not know (several rules in one, times of day).
std::optional<std::string> IcalRuleOfVcalRule(std::string_view rule, int startWeekday);

}  // namespace download
