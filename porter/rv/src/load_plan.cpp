// The plan of a Load from the record map, and the summary of what it did.
#include "rv/load_plan.hpp"

#include <set>

namespace rv {

LoadPlan PlanLoad(const std::vector<std::string>& keys, const std::vector<uint64_t>& hashes,
                  const loadstate::LoadMap& map, const PlanChoice& choice) {
    LoadPlan plan;
    plan.records.reserve(keys.size());
    // Pairs keys[i] with hashes[i]; when the two vectors differ in length, only the shorter count
    // is planned, so plan.records can be shorter than keys.
    for (size_t i = 0; i < keys.size() && i < hashes.size(); ++i) {
        PlannedRecord record{PlannedRecord::Action::Add, keys[i], hashes[i], 0};
        // Without update the map is never searched, and every record stays Add with id 0. A key
        // found in the map takes the map's id: an equal hash gives Keep, any other gives Replace
        // (mapped hash 5 against file hash 6 is Replace).
        if (const loadstate::MapEntry* entry = choice.update ? map.Find(keys[i]) : nullptr) {
            record.id = entry->id;
            record.action = entry->hash == hashes[i] ? PlannedRecord::Action::Keep : PlannedRecord::Action::Replace;
        }
        plan.records.push_back(std::move(record));
    }
    // Removals need all three choices. The set is built from every key, including keys beyond the
    // planned count, and each mapped key missing from it is listed with its map id in the order
    // map.Items() yields them.
    if (choice.update && choice.prune && choice.wholeFile) {
        const std::set<std::string, std::less<>> inFile(keys.begin(), keys.end());
        for (const auto& [key, entry] : map.Items())
            if (!inFile.contains(key)) plan.removals.push_back({key, entry.id});
    }
    return plan;
}

std::string SummaryText(const LoadCounts& counts) {
    return std::to_string(counts.added) + " added, " + std::to_string(counts.changed) + " changed, " +
           std::to_string(counts.unchanged) + " unchanged, " + std::to_string(counts.removed) + " removed";
}

}  // namespace rv
