#pragma once
// What the RV load benchmarks share: a contacts file, and one "porter --load" into the paced
// simulated organizer through a relay that counts and times the bytes on the wire.
#include <string>

#include "simkit/json.hpp"

namespace bench {

inline constexpr double kLineBytesPerSecond = 1920.0;  // 19200 baud, 10 bits a byte

// A QDT file of `count` contacts, numbered from 1000: each with three phones, a mail address
// and a street address, or (short) with a name and one phone only.
std::string ContactsQdt(int count, bool shortContacts = false);

struct LoadMeasure {
    int status = -1;             // porter's exit status
    long pcBytes = 0;            // bytes from the PC
    long organizerBytes = 0;     // bytes from the organizer from the PC's first byte on (echo included)
    double transferSeconds = 0;  // from the PC's first byte to the last byte either way
    double wholeSeconds = 0;     // the whole porter --load
    simkit::Json record;         // the organizer's record afterwards
    std::string problem;         // why nothing was measured; empty otherwise

    // The organizer's side carries the echo of every byte the downloader sends as well as its
    // own packets, all at the line's pace: that is what the transfer cannot beat.
    double BoundSeconds() const { return static_cast<double>(organizerBytes) / kLineBytesPerSecond; }
};

// porter --ui=batch --load qdtPath against a fresh organizer-sim --pace=19200, with
// XDG_CONFIG_HOME (and so Porter.ini) at configHome.
LoadMeasure MeasureLoad(const std::string& qdtPath, const std::string& configHome, const std::string& messagesPath);

}  // namespace bench
