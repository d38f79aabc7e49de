#pragma once
// The read modes and the quoting, escaping and splitting rules of vCard and vCalendar lines.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace download {

// Input the reader cannot make sense of (a malformed quoted-printable escape, an object
// whose END does not close it). Its text says why, in words for the user; the converters
// pass over the object under the current rules and end the conversion under the classic ones.
class MalformedText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why an object could not be read: MalformedText's reason, or a plain phrase for any other
// exception, whose own text is meant for developers.
std::string DamageReason(const std::exception& damage);

inline constexpr size_t kNoPosition = std::string::npos;

// How text is read. Classic reads as the suite always did. Current also takes what address
// books and calendars write today: parameters in any order and quoted, folded lines that lose
// exactly one blank, escaped separators in structured values, every nested object (VALARM,
// VTIMEZONE, ...) as a child of its own, and binary values skipped unread.
enum class ReadMode { Classic, Current };

// Splits at every separator, keeping each piece as written.
void SplitInto(std::string_view text, char separator, std::vector<std::string>& out);
// A backslash escapes the character after it; \n and \r stand for line breaks. A backslash
// with nothing after it stays as written.
std::string Unescape(std::string_view text);
// Splits at every separator that no backslash escapes and unescapes each piece.
void SplitEscaped(std::string_view text, char separator, std::vector<std::string>& out);
// The first c at or after from that no pair of double quotes encloses; npos when none.
size_t FindOutsideQuotes(std::string_view text, char c, size_t from = 0);
// text without the double quotes around it, when it has a pair.
std::string_view WithoutQuotes(std::string_view text);
// The decoded value, or empty with ok false when an escape is malformed.
std::string DecodeQuotedPrintable(std::string_view value, bool& ok);

}  // namespace download
