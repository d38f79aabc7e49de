// Parsing fault requests from the command line and deciding when each one fires.
#include "faults.hpp"

#include <cstdlib>

namespace sim {

namespace {
struct Named {
    FaultKind kind;
    const char* name;
};
// The one table used both ways, name from kind and kind from name, each by a linear search.
constexpr Named kNames[] = {
    {FaultKind::Busy, "busy"},
    {FaultKind::BadChecksum, "bad-checksum"},
    {FaultKind::DropByte, "drop-byte"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Silence, "silence"},
    {FaultKind::HangUp, "hangup"},
    {FaultKind::RefuseRecord, "refuse-record"},
    {FaultKind::NoAck, "no-ack"},
    {FaultKind::AlterRecord, "alter-record"},
    {FaultKind::HangUpPut, "hangup-put"},
    {FaultKind::SilencePut, "silence-put"},
};
}  // namespace

const char* FaultName(FaultKind kind) {
    for (const auto& named : kNames)
        if (named.kind == kind) return named.name;
    // "?" stands for a kind missing from the table.
    return "?";
}

// "busy:3" gives Busy at 3, and "busy" gives it at 1. "busy:", "busy:0", "busy:3x" and
// "busy:1000001" fail. The number is checked before the name is looked up, and out is written only
// on success.
bool ParseFault(const std::string& text, Fault& out) {
    std::string name = text;
    unsigned at = 1;
    auto colon = text.find(':');
    if (colon != std::string::npos) {
        name = text.substr(0, colon);
        std::string number = text.substr(colon + 1);
        char* end = nullptr;
        unsigned long value = std::strtoul(number.c_str(), &end, 10);
        if (number.empty() || *end != '\0' || value == 0 || value > 1000000) return false;
        at = static_cast<unsigned>(value);
    }
    for (const auto& named : kNames) {
        if (name == named.name) {
            out = Fault{named.kind, at};
            return true;
        }
    }
    return false;
}

// Exact match only; several faults of one kind may be added, and any of them firing counts.
bool FaultPlan::Fires(FaultKind kind, unsigned count) const {
    for (const auto& fault : faults_)
        if (fault.kind == kind && fault.at == count) return true;
    return false;
}

// With RefuseRecord at 3, puts 3, 4, 5 and onward all fire; this serves faults that persist after
// their event.
bool FaultPlan::FiresFrom(FaultKind kind, unsigned count) const {
    for (const auto& fault : faults_)
        if (fault.kind == kind && count >= fault.at) return true;
    return false;
}

// Ignores the count, asking only whether this kind was requested at all.
bool FaultPlan::Any(FaultKind kind) const {
    for (const auto& fault : faults_)
        if (fault.kind == kind) return true;
    return false;
}

}  // namespace sim
