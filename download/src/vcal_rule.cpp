// Translates vCalendar 1.0 repeat rules into iCalendar ones, which libical iterates.
#include "vcal_rule.hpp"

#include <array>
#include <cctype>
#include <vector>

#include "platform/text.hpp"

namespace download {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays{"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

bool AllDigits(std::string_view text) {
    // An empty text counts as not all digits, so a bare "#" or a missing interval is rejected.
    if (text.empty()) return false;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

bool IsWeekday(std::string_view word) {
    for (std::string_view day : kWeekdays)
        if (word == day) return true;
    return false;
}

// "3", "3+" as 3 and "3-" as -3; false for anything else.
bool SignedNumber(std::string_view word, std::string& out) {
    if (word.empty()) return false;
    const char last = word.back();
    if (last == '+' || last == '-') {
        if (!AllDigits(word.substr(0, word.size() - 1))) return false;
        // The sign moves in front and leading zeros are kept, so "02-" gives "-02".
        out = std::string(last == '-' ? "-" : "") + std::string(word.substr(0, word.size() - 1));
        return true;
    }
    if (!AllDigits(word)) return false;
    out = std::string(word);
    return true;
}

// An end date: a date, optionally with a time (and Z).
bool IsEndDate(std::string_view word) {
    if (word.size() < 8 || !AllDigits(word.substr(0, 8))) return false;
    if (word.size() == 8) return true;
    std::string_view time = word.substr(8);
    if (time.front() != 'T') return false;
    time.remove_prefix(1);
    if (!time.empty() && time.back() == 'Z') time.remove_suffix(1);
    return time.size() == 6 && AllDigits(time);
}

void Join(std::string& out, const std::vector<std::string>& items) {
    // The items are joined with commas; an empty list appends nothing.
    for (size_t i = 0; i < items.size(); ++i) out.append(i == 0 ? "" : ",").append(items[i]);
}

}  // namespace

// Splits the rule on blanks and tabs, reads the frequency and interval from the first word, and
// turns the other words into one BY list plus a COUNT or UNTIL ending. For example, "MP1 1+ 2- MO
// #4" gives "FREQ=MONTHLY;INTERVAL=1;BYDAY=1MO,-2MO;COUNT=4". Any word that does not fit the
// rule's kind yields nullopt.
std::optional<std::string> IcalRuleOfVcalRule(std::string_view rule, int startWeekday) {
    std::vector<std::string> words;
    const std::string upper = platform::ToUpperAnsi(platform::TrimBlanks(rule));
    for (size_t pos = 0; pos < upper.size();) {
        const size_t end = upper.find_first_of(" \t", pos);
        const size_t stop = end == std::string::npos ? upper.size() : end;
        std::string word = upper.substr(pos, stop - pos);
        // A $ marks an instance the sender flagged; the dates are the same without it.
        while (!word.empty() && word.back() == '$') word.pop_back();
        if (!word.empty()) words.push_back(std::move(word));
        pos = stop + 1;
    }
    if (words.empty()) return std::nullopt;

    const std::string& head = words.front();
    // In "MP2" the letters give the kind "MP" and the rest gives the interval "2".
    size_t letters = 0;
    while (letters < head.size() && std::isalpha(static_cast<unsigned char>(head[letters])) != 0) ++letters;
    const std::string kind = head.substr(0, letters);
    const std::string interval = head.substr(letters);
    if (!AllDigits(interval) || interval.find_first_not_of('0') == std::string::npos) return std::nullopt;
    const char* frequency = kind == "D"                    ? "DAILY"
                            : kind == "W"                  ? "WEEKLY"
                            : kind == "MP" || kind == "MD" ? "MONTHLY"
                            : kind == "YM" || kind == "YD" ? "YEARLY"
                                                           : nullptr;
    if (frequency == nullptr) return std::nullopt;

    std::vector<std::string> byList;
    std::vector<std::string> pendingPositions;  // monthly positions still waiting for their weekday
    bool positionsUsed = false;
    // Without a duration a vCalendar 1.0 rule repeats twice.
    std::string ending = ";COUNT=2";
    // Every duration word replaces the ending set before it, so the last one wins.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.front() == '#') {
            if (!AllDigits(word.substr(1))) return std::nullopt;
            const std::string count = word.substr(1);
            // "#0" clears the ending, so the rule then has neither COUNT nor UNTIL.
            ending = count.find_first_not_of('0') == std::string::npos ? "" : ";COUNT=" + count;
            continue;
        }
        if (IsEndDate(word)) {
            // The date is copied as written, with its time and Z if present.
            ending = ";UNTIL=" + word;
            continue;
        }
        std::string number;
        if (kind == "W" && IsWeekday(word)) {
            byList.push_back(word);
        } else if (kind == "MP" && IsWeekday(word)) {
            // A weekday with no position before it becomes a plain day such as "TU".
            if (pendingPositions.empty() && !positionsUsed) byList.push_back(word);
            // Used positions stay pending, so "1+ MO TU" gives 1MO and 1TU until a new number
            // starts another group.
            for (const std::string& position : pendingPositions) byList.push_back(position + word);
            positionsUsed = positionsUsed || !pendingPositions.empty();
        } else if (kind == "MP" && SignedNumber(word, number)) {
            // A new position after weekdays starts a new group.
            if (positionsUsed) {
                pendingPositions.clear();
                positionsUsed = false;
            }
            pendingPositions.push_back(number);
        } else if (kind == "MD" && word == "LD") {
            byList.push_back("-1");
        } else if ((kind == "MD" || kind == "YD" || kind == "YM") && SignedNumber(word, number)) {
            // BYMONTH here takes month numbers, and a trailing minus such as "3-" is refused for
            // YM.
            if (kind == "YM" && number.front() == '-') return std::nullopt;
            byList.push_back(number);
        } else {
            return std::nullopt;
        }
    }
    // Positions with no weekday after them take the first occurrence's weekday.
    if (!positionsUsed)
        for (const std::string& position : pendingPositions)
            byList.push_back(position + std::string(kWeekdays[static_cast<size_t>(startWeekday) % 7]));

    std::string out =
        std::string("FREQ=") + frequency + ";INTERVAL=" + interval.substr(interval.find_first_not_of('0'));
    if (!byList.empty()) {
        // A "D" rule never fills byList, so it gets no BY part. Any extra word in it other than a
        // duration has already returned nullopt.
        out += kind == "W" || kind == "MP" ? ";BYDAY="
               : kind == "MD"              ? ";BYMONTHDAY="
               : kind == "YM"              ? ";BYMONTH="
                                           : ";BYYEARDAY=";
        Join(out, byList);
    }
    return out + ending;
}

}  // namespace download
