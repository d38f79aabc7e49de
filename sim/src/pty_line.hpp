#pragma once
// The organizer's end of the cable: the master side of a pseudo-terminal, with deadlines.
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "bytes.hpp"
#include "line_settings.hpp"
#include "sim_clock.hpp"

namespace sim {

using Clock = SimClock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::milliseconds;
constexpr TimePoint kNoDeadline = TimePoint::max();
inline TimePoint After(long ms) {
    return Clock::now() + Millis(ms);
}

// Thrown out of every wait when SIGTERM, SIGINT or SIGHUP arrives: the run ends.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};
// Thrown out of every wait after the line was hung up on purpose (a fault).
struct HungUp : std::runtime_error {
    HungUp() : std::runtime_error("hung up") {}
};

// The organizer's end of the cable: the master side of a pseudo-terminal whose slave the PC
// opens as its serial port. A slave descriptor is held open for the whole run, so the PC may
// open and close its side any number of times without the line ever hanging up. All waiting
// happens here, on the master, the stop signals and the pacing clock together.
class PtyLine {
public:
    explicit PtyLine(unsigned initialRate);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& SlavePath() const { return slavePath_; }

    // The cable of an RV organizer echoes every byte the PC sends.
    void SetEcho(bool on) { echo_ = on; }
    // Spaces written bytes as a line of the rate would: a fixed rate, or 0 to follow the rate
    // the PC has set; extraBits counts a parity bit the pseudo-terminal cannot show.
    void SetPacing(bool on, unsigned fixedRate, int extraBits);
    // With pacing on, also takes the PC's bytes in no faster than the line carries them, so
    // that a PC writing a long message waits for the line as it would on a real cable.
    void SetInputPacing(bool on) { paceInput_ = on; }
    // Called once when the line has been quiet for a short while after activity.
    void SetIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }
    // Called after bytes from the PC were taken in.
    void SetReceiveHook(std::function<void()> hook) { receiveHook_ = std::move(hook); }
    // Packet mode: the kernel also tells when the PC flushed its queues (TIOCPKT), and
    // `status` gets each such status byte.
    void SetPacketMode(std::function<void(uint8_t)> status);

    // Organizer output; dropped once the organizer has been silenced (the echo goes on).
    void Send(const Bytes& bytes);
    void Silence() { silenced_ = true; }
    bool Silenced() const { return silenced_; }

    // The next byte from the PC, or nothing when the deadline passed first.
    std::optional<uint8_t> ReadByte(TimePoint deadline);
    // Waits until a byte from the PC is at hand (true) or the deadline has passed (false).
    bool WaitInput(TimePoint deadline);
    // Waits until `done` says so (asked after every wake) or the deadline has passed, taking
    // in whatever arrives meanwhile; what `done` said last.
    bool WaitUntil(const std::function<bool()>& done, TimePoint deadline);
    // Waits until the deadline, taking in (and echoing) whatever arrives meanwhile.
    void Pause(long ms);
    // Waits until everything sent has been written to the line.
    void Drain();
    // Forgets bytes received but not yet read.
    void DiscardInput() {
        input_.clear();
        inputPos_ = 0;
    }
    size_t Buffered() const { return input_.size() - inputPos_; }
    bool OutputPending() const { return outputPos_ < output_.size(); }

    LineSettings PcSettings() const;

    // Writes out what is queued, then closes the master: the PC's side sees a hang-up.
    void HangUp();

private:
    enum class Until { Deadline, Input, Drained, Condition };
    void Pump(TimePoint deadline, Until until);
    void WriteDue(TimePoint now);
    void Take(const uint8_t* data, size_t size);
    Clock::duration ByteTime() const;

    std::string slavePath_;
    int master_ = -1;
    int slaveHold_ = -1;
    int signals_ = -1;
    bool echo_ = false;
    bool silenced_ = false;
    bool hungUp_ = false;

    bool pacing_ = false;
    unsigned fixedRate_ = 0;
    int extraBits_ = 0;
    TimePoint nextDue_{};
    bool paceInput_ = false;
    TimePoint inputDue_{};

    Bytes output_;
    size_t outputPos_ = 0;
    Bytes input_;
    size_t inputPos_ = 0;

    std::function<void()> idleHook_;
    std::function<void()> receiveHook_;
    std::function<void(uint8_t)> packetStatus_;
    const std::function<bool()>* condition_ = nullptr;
    bool idleReported_ = true;
    TimePoint lastActivity_{};
};

}  // namespace sim
