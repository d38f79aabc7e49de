#pragma once
// The organizer's store from the simulator's record, one line a record (application, id and
// field bytes), for tests that compare what the organizer holds before and after.
#include <string>
#include <vector>

#include "simkit/json.hpp"

namespace simkit {

inline std::vector<std::string> StoredRecords(const Json& record) {
    std::vector<std::string> out;
    for (const Json& r : record["records"].Items()) {
        std::string line = r["app"].AsString() + "/" + std::to_string(r["id"].AsInt());
        for (const Json& field : r["fields"].Items()) line += " " + field["hex"].AsString();
        out.push_back(line);
    }
    return out;
}

}  // namespace simkit
