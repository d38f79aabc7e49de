#pragma once
// The organizer applications, by name or by code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loadstate {

enum class AppKind { Contacts, Schedule, Anniversaries, Memos, Other };

struct Application {
    uint16_t code = 0;
    AppKind kind = AppKind::Other;
};

// "contacts", "schedule", "anniversaries", "memos" (any case), or a code such as 0x0300 or
// 768 that the link's record table knows. Nothing for anything else.
std::optional<Application> ParseApplication(std::string_view text);

// The kind of records an application code holds (contacts for 0x0200 to 0x0202).
AppKind KindOfCode(uint16_t code);

// "contacts", ... or "0x3100" for the codes without a name.
std::string ApplicationName(uint16_t code);

}  // namespace loadstate
