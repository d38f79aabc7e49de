// The shared part of the organizer personalities.
#include "organizer_base.hpp"

#include "json_text.hpp"

namespace sim {

namespace {
// No 0x00 among them, so a reader that hunts for a frame start can step over them.
const Bytes kGarbage = {0xFF, 0x55, 0xAA, 0x13, 0x7F, 0x80, 0x33};
}  // namespace

// Puts the organizer's rate in the journal header and a live line_rate that reads the PC's setting
// each time it is asked. CheckRate is hooked into every receive, so a rate the PC changes is
// noticed the next time it sends bytes.
OrganizerBase::OrganizerBase(PtyLine& line, Journal& journal, const Options& options, unsigned organizerRate)
    : line_(line), journal_(journal), options_(options), organizerRate_(organizerRate) {
    journal_.SetHeader("organizer_rate", std::to_string(organizerRate_));
    journal_.SetLive("line_rate", [this] { return std::to_string(line_.PcSettings().rate); });
    line_.SetReceiveHook([this] { CheckRate(); });
}

void OrganizerBase::SetOrganizerRate(unsigned rate) {
    organizerRate_ = rate;
    // Keeps the journal header in step, so the record shows the rate the organizer ends up
    // listening at.
    journal_.SetHeader("organizer_rate", std::to_string(rate));
}

void OrganizerBase::CheckRate() {
    unsigned rate = line_.PcSettings().rate;
    // lastSeenRate_ starts at 0, so the first receive always logs a rate; after that only changes
    // are logged. Example: the organizer is at 9600 and the PC switches to 19200. That adds 19200
    // to line_rates_seen and one violation, and further bytes at 19200 add nothing.
    if (rate == lastSeenRate_) return;
    lastSeenRate_ = rate;
    journal_.Add("line_rates_seen", std::to_string(rate));
    if (rate != organizerRate_)
        journal_.Violation("line-rate", "PC sends at " + std::to_string(rate) + " baud, organizer listens at " +
                                            std::to_string(organizerRate_));
}

void OrganizerBase::NoteFault(FaultKind kind, unsigned at) {
    journal_.Add("faults", JsonObject().Str("kind", FaultName(kind)).Num("at", at).Done());
}

void OrganizerBase::Damage(Bytes& unit, unsigned count, size_t checksumAt) {
    const FaultPlan& faults = options_.faults;
    if (faults.Fires(FaultKind::Garbage, count)) {
        NoteFault(FaultKind::Garbage, count);
        // The garbage is written to the line at once and is not put into unit.
        line_.Send(kGarbage);
    }
    // A checksum offset past the unit's end skips this fault. XOR with 0x5A always changes the
    // byte, so the checksum can never still match.
    if (faults.Fires(FaultKind::BadChecksum, count) && checksumAt < unit.size()) {
        NoteFault(FaultKind::BadChecksum, count);
        unit[checksumAt] ^= 0x5A;
    }
    // This runs after the checksum step, so both faults can hit the same unit, and dropping the
    // last byte may remove the byte just corrupted.
    if (faults.Fires(FaultKind::DropByte, count) && !unit.empty()) {
        NoteFault(FaultKind::DropByte, count);
        unit.pop_back();
    }
}

void OrganizerBase::AfterSend(unsigned count) {
    const FaultPlan& faults = options_.faults;
    if (faults.Fires(FaultKind::Silence, count)) {
        NoteFault(FaultKind::Silence, count);
        line_.Silence();
    }
    if (faults.Fires(FaultKind::HangUp, count)) {
        NoteFault(FaultKind::HangUp, count);
        // HangUp drains queued output first; the throw then ends the personality's run.
        line_.HangUp();
        throw HungUp();
    }
}

}  // namespace sim
