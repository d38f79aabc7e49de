#pragma once
// The faults a test can ask the organizer for, and where in the run they strike.
#include <string>
#include <vector>

namespace sim {

// Faults a test can ask for on the command line, each at a numbered event (1-based).
enum class FaultKind {
    Busy,          // the Nth reply to a PC command or data packet is "busy" first
    BadChecksum,   // the Nth packet or block the organizer sends has a wrong checksum
    DropByte,      // the Nth packet or block the organizer sends loses its last byte
    Garbage,       // garbage bytes go out before the Nth packet or block
    Silence,       // after the Nth packet or block the organizer sends nothing more
    HangUp,        // after the Nth packet or block the line hangs up and the run ends
    RefuseRecord,  // the Nth record put and every later one are refused: memory is full
    NoAck,         // the Nth block received from the PC is not acknowledged
    AlterRecord,   // the Nth record put is stored with a byte of its first text changed
    HangUpPut,     // the line hangs up when the Nth record put arrives, before it is stored
    SilencePut,    // the organizer falls silent when the Nth record put arrives, before it is stored
};

struct Fault {
    FaultKind kind;
    unsigned at;
};

const char* FaultName(FaultKind kind);
// "kind:N" (or "kind" alone for N = 1); false when the text names no fault.
bool ParseFault(const std::string& text, Fault& out);

class FaultPlan {
public:
    void Add(Fault fault) { faults_.push_back(fault); }
    bool Fires(FaultKind kind, unsigned count) const;
    // Fires at count or at any count after it.
    bool FiresFrom(FaultKind kind, unsigned count) const;
    bool Any(FaultKind kind) const;

private:
    std::vector<Fault> faults_;
};

}  // namespace sim
