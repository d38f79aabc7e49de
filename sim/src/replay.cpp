// Playing a session recording's organizer side back on the line.
#include "replay.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <utility>

#include "json_text.hpp"

namespace sim {

namespace {

// Only spaces separate words. The word runs to the next space, and rest is left without leading
// spaces. Example: "  < 01 02" gives "<" with rest "01 02". An empty rest gives an empty word.
std::string_view NextWord(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const size_t end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return word;
}

bool ParseByteList(std::string_view rest, RecordedEvent& event) {
    while (!rest.empty()) {
        const std::string_view word = NextWord(rest);
        // A masked byte keeps its place with a 0 placeholder, so bytes and masked always stay the
        // same length.
        if (word == "**") {
            event.bytes.push_back(0);
            event.masked.push_back(true);
            continue;
        }
        Bytes one;
        // Each other word must be exactly two hex digits; "1" or "012" rejects the whole event.
        if (word.size() != 2 || !ParseHex(word, one)) return false;
        event.bytes.push_back(one[0]);
        event.masked.push_back(false);
    }
    return !event.bytes.empty();
}

// The event's bytes as the record writes them: hexadecimal, "**" for a masked one.
std::string MaskedHex(const RecordedEvent& event) {
    std::string text;
    for (size_t i = 0; i < event.bytes.size(); ++i)
        text += event.masked[i] ? std::string("**") : ToHex(&event.bytes[i], 1);
    return text;
}

}  // namespace

bool ParseSessionRecording(std::string_view text, SessionRecording& out, std::string& error) {
    size_t number = 0;
    // number counts every line, blank and comment lines included, so an error names the line as it
    // stands in the text.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        std::string_view rest = line;
        const std::string_view first = NextWord(rest);
        // A line whose first word does not start with a digit is a header pair: that word, then
        // the rest of the line. Such lines are refused once the first event has been read.
        if (!std::isdigit(static_cast<unsigned char>(first.front()))) {
            if (!out.events.empty()) return fail("a header line after the first event");
            out.header.emplace_back(first, rest);
            continue;
        }
        RecordedEvent event;
        event.line = number;
        event.text = line;
        // The time must use the whole word, so "12a" fails even though it starts with a number.
        if (std::from_chars(first.data(), first.data() + first.size(), event.ms).ptr != first.data() + first.size())
            return fail("the time is not a number");
        const std::string_view kind = NextWord(rest);
        using Kind = RecordedEvent::Kind;
        static constexpr std::pair<std::string_view, Kind> kKinds[] = {
            {">", Kind::FromPc},          {"<", Kind::ToPc},      {"open", Kind::Open},   {"close", Kind::Close},
            {"settings", Kind::Settings}, {"modem", Kind::Modem}, {"purge", Kind::Purge}, {"hangup", Kind::HangUp}};
        const auto* known =
            std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& entry) { return entry.first == kind; });
        if (known == std::end(kKinds)) return fail("unknown event \"" + std::string(kind) + "\"");
        event.kind = known->second;
        // Only the two byte events read the rest of the line; any text after the other kinds is
        // ignored.
        if ((event.kind == Kind::FromPc || event.kind == Kind::ToPc) && !ParseByteList(rest, event))
            return fail("bytes are written as hexadecimal pairs or **");
        out.events.push_back(std::move(event));
    }
    // A text with only a header or comments fails here, with no line number in the error.
    if (out.events.empty()) {
        error = "no events";
        return false;
    }
    return true;
}

Replay::Replay(PtyLine& line, Journal& journal, SessionRecording recording)
    : line_(line), recording_(std::move(recording)) {
    JsonObject header;
    for (const auto& [key, value] : recording_.header) header.Str(key, value);
    journal.SetHeader("replay_of", header.Done());
    journal.SetLive("replay", [this] { return Render(); });
    // In packet mode each status byte from the PC counts as one flush, whatever its kind;
    // AwaitPurge compares this count with flushesWanted_.
    line_.SetPacketMode([this](uint8_t) { ++flushesSeen_; });
}

std::string Replay::Render() const {
    JsonObject out;
    out.Num("events", static_cast<long long>(recording_.events.size())).Num("played", static_cast<long long>(next_));
    out.Bool("finished", finished_);
    // The event being waited for is shown only while playing goes on; after a difference, next_
    // stays on the failing event, but difference_ reports it instead.
    if (!finished_ && difference_.empty() && next_ < recording_.events.size()) {
        const RecordedEvent& event = recording_.events[next_];
        out.Num("waiting_at_line", static_cast<long long>(event.line)).Str("waiting_for", event.text);
        if (event.kind == RecordedEvent::Kind::FromPc) out.Num("received_of_event", static_cast<long long>(received_));
    }
    out.Raw("first_difference", difference_.empty() ? "null" : difference_);
    return out.Done();
}

void Replay::Run() {
    anchor_ = Clock::now();
    for (; next_ < recording_.events.size(); ++next_) {
        const RecordedEvent& event = recording_.events[next_];
        using Kind = RecordedEvent::Kind;
        switch (event.kind) {
            case Kind::FromPc:
                ReceiveFromPc(event);
                break;
            case Kind::ToPc:
                SendToPc(event);
                break;
            case Kind::Purge:
                // A purge directly after a purge (Settings or Modem between them don't break the
                // run) waits for no new flush. It still moves anchorMs_, so the next gap counts
                // from the later purge. Example: purge, settings, purge waits once.
                if (!lastWasPurge_) AwaitPurge();
                anchorMs_ = event.ms;
                break;
            case Kind::HangUp:
                finished_ = true;
                line_.HangUp();
                throw HungUp();
            default:
                break;
        }
        if (event.kind != Kind::Settings && event.kind != Kind::Modem) lastWasPurge_ = event.kind == Kind::Purge;
    }
    // The end of the recording leaves the line open and the organizer silent; StaySilent never
    // returns.
    finished_ = true;
    StaySilent();
}

void Replay::AwaitPurge() {
    // Bytes sent before the PC flushes its queues would be lost. Two flushes close together
    // reach the line as one status, so a run of purges waits for one; bytes from the PC also
    // show that it has gone past the flush.
    ++flushesWanted_;
    line_.WaitUntil([this] { return flushesSeen_ >= flushesWanted_ || line_.Buffered() > 0; }, kNoDeadline);
    // If the PC's bytes ended the wait before its flush status was seen, the count is brought
    // level. A flush that is still owed then cannot satisfy a later purge by itself.
    flushesSeen_ = std::max(flushesSeen_, flushesWanted_);
    anchor_ = Clock::now();
}

void Replay::ReceiveFromPc(const RecordedEvent& event) {
    Bytes received;
    while (received_ < event.bytes.size()) {
        // With no deadline the wait ends only with a byte, Stopped or HungUp; the check on byte
        // only guards the optional.
        const std::optional<uint8_t> byte = line_.ReadByte(kNoDeadline);
        if (!byte) continue;
        received.push_back(*byte);
        if (event.masked[received_]) {
            // Masked bytes are saved in arrival order; SendToPc uses them for the masked bytes of
            // the echo.
            secretFill_.push_back(*byte);
        } else if (*byte != event.bytes[received_]) {
            difference_ = JsonObject()
                              .Num("event", static_cast<long long>(next_ + 1))
                              .Num("line", static_cast<long long>(event.line))
                              .Num("offset", static_cast<long long>(received_))
                              .Str("expected", MaskedHex(event))
                              .Str("received", ToHex(received))
                              .Done();
            // StaySilent never returns, so only the first difference is kept and no later event is
            // played.
            StaySilent();
        }
        ++received_;
    }
    // The next organizer gap counts from now, when this event's last byte actually arrived, not
    // from the recorded time.
    received_ = 0;
    anchor_ = Clock::now();
    anchorMs_ = event.ms;
}

void Replay::SendToPc(const RecordedEvent& event) {
    // Example: the PC's bytes were recorded at 1200 ms and this event at 1450 ms, so it is sent
    // 250 ms after those bytes arrived here. The wait keeps taking in and echoing the PC's bytes.
    const TimePoint due = anchor_ + Millis(event.ms - anchorMs_);
    if (due > Clock::now()) line_.WaitUntil([] { return false; }, due);
    Bytes bytes = event.bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Masked bytes take the PC's masked bytes in order; when none are left, the placeholder 0
        // from the recording is sent.
        if (event.masked[i] && secretNext_ < secretFill_.size()) bytes[i] = secretFill_[secretNext_++];
    }
    line_.Send(bytes);
}

void Replay::StaySilent() {
    // WaitUntil never returns with no deadline and a condition that is always false. Only Stopped
    // or HungUp end this, and the line keeps taking in (and echoing) bytes meanwhile.
    for (;;) line_.WaitUntil([] { return false; }, kNoDeadline);
}

}  // namespace sim
