#pragma once
// What every organizer personality shares: line, record, faults, the watch on the line rate.
#include <string>

#include "faults.hpp"
#include "journal.hpp"
#include "options.hpp"
#include "pty_line.hpp"

namespace sim {

// What every personality shares: the line, the record, the faults, and the watch on the
// rate the PC has set on its side of the line.
class OrganizerBase {
public:
    OrganizerBase(PtyLine& line, Journal& journal, const Options& options, unsigned organizerRate);
    virtual ~OrganizerBase() = default;
    virtual void Run() = 0;

protected:
    // The rate the organizer listens at; a PC on another rate would send it noise.
    void SetOrganizerRate(unsigned rate);
    unsigned OrganizerRate() const { return organizerRate_; }
    void NoteFault(FaultKind kind, unsigned at);
    // Garbage, corrupted checksum and dropped byte for outgoing unit number `count`;
    // checksumAt is the offset of the checksum's low byte.
    void Damage(Bytes& unit, unsigned count, size_t checksumAt);
    // Silence or hang-up after outgoing unit number `count` was sent.
    void AfterSend(unsigned count);

    PtyLine& line_;
    Journal& journal_;
    const Options& options_;

private:
    void CheckRate();
    unsigned organizerRate_;
    unsigned lastSeenRate_ = 0;
};

}  // namespace sim
