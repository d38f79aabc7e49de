#pragma once
// organizer-sim --replay: the organizer's side of a session recording, played back on the line.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.hpp"
#include "journal.hpp"
#include "pty_line.hpp"

namespace sim {

struct RecordedEvent {
    enum class Kind { Open, Close, Settings, Modem, Purge, FromPc, ToPc, HangUp };
    Kind kind = Kind::Open;
    long ms = 0;               // since the start of the recording
    size_t line = 0;           // in the recording's text
    Bytes bytes;               // FromPc, ToPc
    std::vector<bool> masked;  // per byte: a secret the recording left out ("**")
    std::string text;          // the event as written, for the record
};

struct SessionRecording {
    std::vector<std::pair<std::string, std::string>> header;  // program, version, date, setting ...
    std::vector<RecordedEvent> events;
};

// Reads the text of a recording; false with the line and reason in `error`.
bool ParseSessionRecording(std::string_view text, SessionRecording& out, std::string& error);

// Plays the organizer's side: waits for the PC's bytes as recorded (masked ones match any
// byte) and sends the organizer's bytes with the recorded gaps, each counted from the PC's
// last bytes or flush before it. A masked byte the organizer sends is the PC's masked byte in
// the same order (the cable's echo). The first difference stops the playing; the organizer is
// silent from then on. A recording that ends with a hang-up hangs up the line.
class Replay {
public:
    Replay(PtyLine& line, Journal& journal, SessionRecording recording);
    // Returns only by Stopped or HungUp.
    void Run();

private:
    void ReceiveFromPc(const RecordedEvent& event);
    void SendToPc(const RecordedEvent& event);
    void AwaitPurge();
    std::string Render() const;
    [[noreturn]] void StaySilent();

    PtyLine& line_;
    SessionRecording recording_;
    size_t next_ = 0;           // index of the event being played
    size_t received_ = 0;       // bytes of a FromPc event received so far
    size_t flushesSeen_ = 0;    // the PC's queue flushes seen on the line
    size_t flushesWanted_ = 0;  // purge events played, runs of them counted once
    bool lastWasPurge_ = false;
    bool finished_ = false;
    std::string difference_;  // the first difference, rendered; empty while none
    Bytes secretFill_;        // the PC's masked bytes, for the echo
    size_t secretNext_ = 0;
    TimePoint anchor_{};  // when the PC's last bytes or flush was seen
    long anchorMs_ = 0;   // and its time in the recording
};

}  // namespace sim
