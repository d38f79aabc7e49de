#pragma once
// What a Load does with each record, decided before the first put from the record map: add
// it, replace the organizer's record, or leave it; and which mapped records it removes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loadstate/load_map.hpp"

namespace rv {

struct PlannedRecord {
    enum class Action { Add, Replace, Keep };
    Action action = Action::Add;
    std::string key;
    uint64_t hash = 0;
    uint16_t id = 0;  // Replace: the organizer's record
};

struct PlannedRemoval {
    std::string key;
    uint16_t id = 0;
};

struct LoadPlan {
    std::vector<PlannedRecord> records;  // one per converted record, in order
    std::vector<PlannedRemoval> removals;
};

struct PlanChoice {
    bool update = false;    // compare with the map; otherwise every record is added
    bool prune = false;     // with update: remove mapped items the file no longer has
    bool wholeFile = true;  // every data line converted; a file read only in part removes nothing
};

// keys and hashes: one per converted record.
LoadPlan PlanLoad(const std::vector<std::string>& keys, const std::vector<uint64_t>& hashes,
                  const loadstate::LoadMap& map, const PlanChoice& choice);

struct LoadCounts {
    size_t added = 0;
    size_t changed = 0;
    size_t unchanged = 0;
    size_t removed = 0;
};

// "12 added, 3 changed, 285 unchanged, 0 removed".
std::string SummaryText(const LoadCounts& counts);

}  // namespace rv
