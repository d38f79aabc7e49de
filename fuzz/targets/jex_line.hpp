#pragma once
// The organizer's end of a JEX port for the fuzz targets: a pseudo-terminal fed from the
// input on demand, with a clock under its control. Bytes go onto the line only while the
// port waits for input, so a reading port always finds the next piece; once the input is
// spent every wait jumps in virtual time, so a short or silent answer ends at once and the
// run does not depend on scheduling.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "jex/jex_port.hpp"
#include "platform/clock.hpp"
#include "platform/serial.hpp"

namespace fuzz {

class JexLineClock;

class JexBench {
public:
    // One per process: the line, the user interface and the port stay between inputs.
    static JexBench& Get();
    ~JexBench();

    // Opens the port in the mode with the clock set and the organizer's bytes waiting to go
    // out; the port is closed and the clock restored when the run ends.
    jex::CJexPort& Begin(int mode, std::string_view organizerBytes);
    void End();
    // What the port wrote so far in this run.
    const std::string& Written();
    // How many of the organizer's bytes went onto the line.
    std::size_t Fed() const;

private:
    JexBench();
    struct State;
    std::unique_ptr<State> state_;
};

// Ends the bench's run at the end of a scope.
class JexRun {
public:
    JexRun(int mode, std::string_view organizerBytes)
        : bench_(JexBench::Get()), port_(bench_.Begin(mode, organizerBytes)) {}
    ~JexRun() { bench_.End(); }
    JexRun(const JexRun&) = delete;
    JexRun& operator=(const JexRun&) = delete;
    jex::CJexPort& Port() { return port_; }
    JexBench& Bench() { return bench_; }

private:
    JexBench& bench_;
    jex::CJexPort& port_;
};

// Whether `part` is made of bytes of `whole` in their order.
bool IsSubsequence(std::string_view part, std::string_view whole);

}  // namespace fuzz
