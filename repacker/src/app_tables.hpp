#pragma once
// The tables of which items each application's box file holds.
#include <span>
#include <string_view>

namespace repacker {

// One item of an application table: the data section's tag and the name the box file gives it.
struct BoxItem {
    std::string_view tag;
    std::string_view boxName;
};

// What the box file of one application letter holds, items in the order of every record.
struct AppTable {
    char letter;
    std::string_view fileName;  // organizer file named by the F line
    std::span<const BoxItem> items;
};

// The table of an application letter (A, D, E, M, U); null for any other letter.
const AppTable* FindAppTable(char letter);

}  // namespace repacker
