// The items of each application's box file, tag by tag.
#include "app_tables.hpp"

#include <array>

namespace repacker {

namespace {

// Items are in record order; some box names repeat ("Address", "City", "State", "Zip code",
// "Country"), but each tag here is distinct.
constexpr BoxItem kContacts[] = {
    {"ATTR", "Attribute"}, {"CGR1", "Category"}, {"NAME", "Last name"}, {"NAM2", "First name"}, {"OFCE", "Company"},
    {"PSTN", "Position"},  {"TEL2", "Office#"},  {"FAX2", "Fax#"},      {"TEL1", "Home#"},      {"CPS1", "Mobile#"},
    {"PGR1", "Pager#"},    {"TEL4", "Other#"},   {"IDN1", "E-mail 1"},  {"IDN2", "E-mail 2"},   {"IDN3", "E-mail 3"},
    {"IDN4", "Web site"},  {"STR2", "Address"},  {"CTY2", "City"},      {"ADR2", "State"},      {"ZIP2", "Zip code"},
    {"CRY2", "Country"},   {"STR1", "Address"},  {"CTY1", "City"},      {"ADR1", "State"},      {"ZIPC", "Zip code"},
    {"CRY1", "Country"},   {"ADF1", "Custom 1"}, {"ADF2", "Custom 2"},  {"RMRK", "Note"},
};

// Holds seven items; TIM1 and TIM2 are the start and end the encoder compares.
constexpr BoxItem kSchedule[] = {
    {"ATTR", "Attribute"},    {"TIM1", "Start time"},  {"TIM2", "End time"},       {"ALRM", "Alarm time"},
    {"ATTM", "Alarm status"}, {"MEM1", "Description"}, {"SRPT", "Repeat setting"},
};

constexpr BoxItem kAnniversaries[] = {
    {"ATTR", "Attribute"},
    {"ANN1", "Month,day"},
    {"MEM1", "Description"},
};

constexpr BoxItem kMemo[] = {
    {"ATTR", "Attribute"},
    {"TTL1", "Title"},
    {"MEM1", "Description"},
    {"DATE", "Date"},
};

// After FRE9 the tags go on with letters, FREA for field 10 to FREG for field 16.
constexpr BoxItem kUserFile[] = {
    {"ATTR", "Attribute"}, {"CGR1", "Category"}, {"FRE1", "FIELD 1"},  {"FRE2", "FIELD 2"},  {"FRE3", "FIELD 3"},
    {"FRE4", "FIELD 4"},   {"FRE5", "FIELD 5"},  {"FRE6", "FIELD 6"},  {"FRE7", "FIELD 7"},  {"FRE8", "FIELD 8"},
    {"FRE9", "FIELD 9"},   {"FREA", "FIELD 10"}, {"FREB", "FIELD 11"}, {"FREC", "FIELD 12"}, {"FRED", "FIELD 13"},
    {"FREE", "FIELD 14"},  {"FREF", "FIELD 15"}, {"FREG", "FIELD 16"},
};

// Each entry gives the letter, the file name for the F line and the item list.
constexpr std::array<AppTable, 5> kTables{{
    {'A', "S1:ADDRESS.BOX", kContacts},
    {'D', "S1:SCHEDUL1.BOX", kSchedule},
    {'E', "S1:ANNIV1.BOX", kAnniversaries},
    {'M', "S1:MEMO.BOX", kMemo},
    {'U', "S1:USERFIL.BOX", kUserFile},
}};

}  // namespace

// A linear search of five entries that returns a pointer into static storage, valid for the whole
// run; the first entry with the letter wins.
const AppTable* FindAppTable(char letter) {
    for (const AppTable& table : kTables)
        if (table.letter == letter) return &table;
    return nullptr;
}

}  // namespace repacker
