// Reading session recordings for --replay: the events, masked bytes, and the lines refused.
#include <gtest/gtest.h>

#include <string>

#include "replay.hpp"

namespace {

using sim::ParseSessionRecording;
using sim::RecordedEvent;
using sim::SessionRecording;

// The header holds only the named lines before the first event, so the opening "#" line is not
// among its four entries, and each entry is split into its first word and the rest of the line.
// Blank lines and "#" remarks are skipped but still counted, and an event line may end in "\r\n".
TEST(ReplayRecording, ReadsTheHeaderAndEveryKindOfEvent) {
    const std::string text =
        "# organizer-link session recording 1\n"
        "program porter\n"
        "version 1.0\n"
        "setting Commport.Port 1\n"
        "clock 123\n"
        "0 open /dev/pts/3\r\n"
        "1 settings 19200 8N1\n"
        "1 modem DTR=1 RTS=1\n"
        "2 purge\n"
        "\n"
        "10 > 01 00 03 07 00 ** ** 9a\n"
        "# a remark\n"
        "12 < 00 05\n"
        "4512 hangup\n"
        "4513 close\n";
    SessionRecording recording;
    std::string error;
    ASSERT_TRUE(ParseSessionRecording(text, recording, error)) << error;
    // Four header entries: program, version, setting and clock.
    ASSERT_EQ(recording.header.size(), 4u);
    EXPECT_EQ(recording.header[2], (std::pair<std::string, std::string>{"setting", "Commport.Port 1"}));
    using Kind = RecordedEvent::Kind;
    std::vector<Kind> kinds;
    for (const RecordedEvent& event : recording.events) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Open, Kind::Settings, Kind::Modem, Kind::Purge, Kind::FromPc, Kind::ToPc,
                                        Kind::HangUp, Kind::Close}));
    const RecordedEvent& sent = recording.events[4];
    EXPECT_EQ(sent.ms, 10);
    EXPECT_EQ(sent.line, 11u);
    // Each "**" reads as byte 0x00; only its mask entry tells it apart from a real zero.
    EXPECT_EQ(sent.bytes, (sim::Bytes{0x01, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x9A}));
    EXPECT_EQ(sent.masked, (std::vector<bool>{false, false, false, false, false, true, true, false}));
    // Event 6 is the hangup, whose time 4512 is read as written.
    EXPECT_EQ(recording.events[6].ms, 4512);
}

// Each refusal names the offending line as "line N:", counted from one.
TEST(ReplayRecording, RefusesWhatIsNoRecordingWithTheLine) {
    const struct {
        const char* text;
        const char* error;
        const char* why;
    } rows[] = {
        {"", "no events", "an empty file"},
        {"program porter\n", "no events", "a header alone plays nothing"},
        {"0 open x\n5 > 0g\n", "line 2: bytes are written as hexadecimal pairs or **", "not a hexadecimal digit"},
        {"5 > 123\n", "line 1: bytes are written as hexadecimal pairs or **", "three digits are no byte"},
        {"5 <\n", "line 1: bytes are written as hexadecimal pairs or **", "a transfer without bytes"},
        {"5 wink\n", "line 1: unknown event \"wink\"", "an event this replay does not know"},
        {"5x open\n", "line 1: the time is not a number", "a time with a letter in it"},
        {"0 open x\nprogram porter\n", "line 2: a header line after the first event", "two recordings run together"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        SessionRecording recording;
        std::string error;
        // The error text must match exactly, not merely contain the expected words.
        EXPECT_FALSE(ParseSessionRecording(row.text, recording, error));
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
