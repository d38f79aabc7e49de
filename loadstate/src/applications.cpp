// Names and codes of the organizer applications.
#include "loadstate/applications.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "ksc.h"

namespace loadstate {

namespace {

// Pairs an application name with its link code and the kind `KindOfCode` gives for that code, so a
// name lookup needs no second switch.
struct NamedApplication {
    const char* name;
    uint16_t code;
    AppKind kind;
};

// Both lookups scan this table in order; names must stay lower case because `SameNoCase` folds
// only its first argument.
constexpr std::array<NamedApplication, 4> kNamed = {{
    {"contacts", KSC_APP_CONTACTS, AppKind::Contacts},
    {"schedule", KSC_APP_SCHEDULE, AppKind::Schedule},
    {"anniversaries", KSC_APP_ANNIVERSARY, AppKind::Anniversaries},
    {"memos", KSC_APP_MEMO, AppKind::Memos},
}};

// The codes the link carries records for (its slot tables).
constexpr std::array<uint16_t, 9> kLinkCodes = {KSC_APP_SCHEDULE,   KSC_APP_CONTACTS,    KSC_APP_CONTACTS_2,
                                                KSC_APP_CONTACTS_3, KSC_APP_MEMO,        KSC_APP_3100,
                                                KSC_APP_3500,       KSC_APP_ANNIVERSARY, KSC_APP_3900};

// Compares ASCII letters without regard to case, but folds only `a`: "Memos" matches "memos",
// while a `b` holding capitals could never match.
bool SameNoCase(std::string_view a, const char* b) {
    std::string_view other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != other[i]) return false;
    }
    return true;
}

}  // namespace

// All three contact codes map to Contacts; any code not listed here gives Other.
AppKind KindOfCode(uint16_t code) {
    switch (code) {
        case KSC_APP_CONTACTS:
        case KSC_APP_CONTACTS_2:
        case KSC_APP_CONTACTS_3:
            return AppKind::Contacts;
        case KSC_APP_SCHEDULE:
            return AppKind::Schedule;
        case KSC_APP_ANNIVERSARY:
            return AppKind::Anniversaries;
        case KSC_APP_MEMO:
            return AppKind::Memos;
        default:
            return AppKind::Other;
    }
}

// Names are tried first; otherwise text of one to eight characters is read as a number in base 0,
// so "0x10" is hex, "010" octal and "16" decimal. The result is accepted only if it equals a code
// in `kLinkCodes`.
std::optional<Application> ParseApplication(std::string_view text) {
    for (const NamedApplication& named : kNamed)
        if (SameNoCase(text, named.name)) return Application{named.code, named.kind};
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::string digits(text);
    char* end = nullptr;
    unsigned long value = std::strtoul(digits.c_str(), &end, 0);
    // The whole text must be consumed, and a leading sign is refused because `strtoul` would turn
    // "-1" into a large value.
    if (end != digits.c_str() + digits.size() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
    for (uint16_t code : kLinkCodes)
        if (value == code) return Application{code, KindOfCode(code)};
    return std::nullopt;
}

// Known codes come back by name; any other code is written as "0x" and four upper-case hex digits,
// at most 7 bytes with the terminator, which fits `text`.
std::string ApplicationName(uint16_t code) {
    for (const NamedApplication& named : kNamed)
        if (named.code == code) return named.name;
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

}  // namespace loadstate
