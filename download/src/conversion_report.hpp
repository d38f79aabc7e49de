#pragma once
// What one conversion did, counted for the summary the user sees afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace download {

// Called as a conversion goes on: the objects read so far and how many bytes of how many of
// the input that took.
using ConversionProgress = std::function<void(size_t objects, uint64_t bytesRead, uint64_t bytesTotal)>;

struct ConversionReport {
    size_t converted = 0;  // contacts or events written
    // Skipped, by reason.
    size_t noName = 0;
    size_t notContact = 0;
    size_t noText = 0;
    size_t noDate = 0;
    size_t tasks = 0;
    // Converted, with a remark.
    size_t recurring = 0;
    size_t alarmsDropped = 0;
    size_t unknownZones = 0;
    size_t namesFromFn = 0;
    size_t cellNumbers = 0;
    size_t untypedNumbers = 0;
    size_t moreCalendars = 0;
    // Characters the code page lacks, written as '?'.
    size_t replaced = 0;
};

// The summary of a contacts or schedule conversion, one sentence a line.
std::string ContactSummary(const ConversionReport& report, const std::string& codePage);
std::string EventSummary(const ConversionReport& report, const std::string& codePage);

}  // namespace download
