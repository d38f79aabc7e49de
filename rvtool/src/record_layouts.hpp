#pragma once
// Organizer records read back into their parts: the field layouts that porter writes
// (prefixed items joined by TABs, packed BCD dates) taken apart again. Texts stay in the
// organizer's single-byte code page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ksc.h"

namespace rvtool {

// The item prefixes of the phone field, in the order porter writes them.
enum class PhoneKind { Home, Work, Fax, Other, Mobile, Pager };

struct Phone {
    PhoneKind kind;
    std::string number;
};

struct Contact {
    uint16_t id = 0;
    std::string familyName;  // before ", " in the name field
    std::string givenName;   // after it
    std::vector<Phone> phones;
    std::vector<std::string> emails;  // in the order of the original card, the preferred first
    std::string homeAddress;          // street, city and state as one line each, blank-joined
    std::string workAddress;
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
};

struct Appointment {
    uint16_t id = 0;
    bool alarm = false;
    int year = 0, month = 0, day = 0;
    std::optional<ClockTime> start;  // none: an all-day entry
    std::optional<ClockTime> end;
    std::string text;
};

struct Anniversary {
    uint16_t id = 0;
    int month = 0, day = 0;
    std::string text;
};

struct Memo {
    uint16_t id = 0;
    std::string title;
    std::string body;
};

// Each reader gives nothing for a record that does not have the layout (too few fields,
// dates that are not BCD).
std::optional<Contact> ReadContact(const KSCDBREC& record);
std::optional<Appointment> ReadAppointment(const KSCDBREC& record);
std::optional<Anniversary> ReadAnniversary(const KSCDBREC& record);
std::optional<Memo> ReadMemo(const KSCDBREC& record);

// The bytes of field i; nothing when the record has no such field.
std::optional<std::string_view> FieldBytes(const KSCDBREC& record, uint32_t index);

// Items of a field written as prefix, value, TAB, ... (a TAB not followed by one of the
// prefixes belongs to the value). Gives (index of the prefix, value) pairs in field order.
std::vector<std::pair<size_t, std::string>> SplitPrefixed(std::string_view field,
                                                          const std::vector<std::string_view>& prefixes);

}  // namespace rvtool
