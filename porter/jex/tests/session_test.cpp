// JexSession without the downloader: a recording host in place of the progress dialog and
// messages, on a scripted infrared line. What the host is told is what the caller maps to its
// status texts and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jex/jex_session.hpp"
#include "jex_test/line_peer.hpp"

namespace {

using namespace jex;
using namespace std::string_literals;

// Records each host callback as a line of text, in the order the session makes them. cancel is
// what UserCancelled reports.
class RecordingHost final : public SessionHost {
public:
    bool cancel = false;
    std::vector<std::string> told;

    bool UserCancelled() override { return cancel; }
    // For example, a step with no bar and a total of 0 is recorded as "status <step number> 0".
    void ShowStatus(SessionStep step, bool bar, uint32_t total) override {
        told.push_back("status " + std::to_string(static_cast<int>(step)) + (bar ? " bar " : " ") +
                       std::to_string(total));
    }
    void ShowProgress(uint32_t done) override { told.push_back("progress " + std::to_string(done)); }
    void Ended(CommandEnd end) override {
        // Any end other than Done or Failed is recorded as "has file".
        told.push_back(end == CommandEnd::Done ? "done" : end == CommandEnd::Failed ? "failed" : "has file");
    }
};

// The status line that Reset must produce: the Reset step, no bar, a total of 0.
const std::string kReset = "status " + std::to_string(static_cast<int>(SessionStep::Reset)) + " 0";

struct HostRow {
    const char* name;
    bool open;
    bool cancel;
    std::string reply;  // the organizer's framed reply, there before the command
    bool ok;
    int32_t error;
    std::vector<std::string> told;
    const char* why;
};

void PrintTo(const HostRow& row, std::ostream* out) {
    *out << row.name;
}

class SessionHostRows : public ::testing::TestWithParam<HostRow> {};

TEST_P(SessionHostRows, ResetTellsTheHostHowItEnded) {
    const HostRow& row = GetParam();
    SCOPED_TRACE(row.why);
    jex_test::LinePeer peer;
    RecordingHost host;
    JexSession session(host);
    // The Closed row never opens the line.
    if (row.open) {
        ASSERT_TRUE(session.OpenForJex(peer.Pty().DevicePath(), kInfrared));
    }
    // The reply is sent before the command, so the session finds it already waiting.
    ASSERT_TRUE(peer.SendNow(row.reply));
    // Set after the reply is queued and before Reset, so the cancel is seen during the command.
    host.cancel = row.cancel;
    EXPECT_EQ(session.Reset(), row.ok);
    EXPECT_EQ(session.ErrorCode(), row.error);
    EXPECT_EQ(host.told, row.told);
    session.Close();
}

// The s suffix makes each reply a std::string, which keeps the embedded zero byte; a plain literal
// would stop at that byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionHostRows,
    ::testing::Values(HostRow{"Answered",
                              true,
                              false,
                              "\x02\x00OK"s,
                              true,
                              kErrorNone,
                              {kReset, "done"},
                              "status first, then a command that went well"},
                      HostRow{"Refused",
                              true,
                              false,
                              "\x02\x00NG"s,
                              false,
                              kErrorNone,
                              {kReset, "failed"},
                              "an answer other than OK fails the command: the caller says COM port error"},
                      HostRow{"Cancelled",
                              true,
                              true,
                              "\x02\x00OK"s,
                              false,
                              kErrorCancelled,
                              {kReset, "failed"},
                              "a Cancel fails it with error -1, which the caller shows nothing for"},
                      HostRow{"Closed",
                              false,
                              false,
                              "",
                              false,
                              kErrorNone,
                              {},
                              "without an open line a command neither starts nor ends: nothing to report"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionHost, RateChangeOverInfraredAsksNothing) {
    jex_test::LinePeer peer;
    RecordingHost host;
    JexSession session(host);
    ASSERT_TRUE(session.OpenForJex(peer.Pty().DevicePath(), kInfrared));
    // Over infrared the rate change counts as a command that succeeds, yet writes nothing to the
    // line.
    EXPECT_TRUE(session.SetBaud(38400));
    EXPECT_EQ(host.told, (std::vector<std::string>{
                             "status " + std::to_string(static_cast<int>(SessionStep::SetBaud)) + " 0", "done"}));
    EXPECT_EQ(session.Line().BytesWritten(), 0u) << "the infrared adapter keeps its rate";
    // 4800 is refused, with no status and no end reported.
    EXPECT_FALSE(session.SetBaud(4800)) << "a rate the organizer has no code for";
    EXPECT_EQ(host.told.size(), 2u) << "and it is no command: nothing more told";
    session.Close();
}

}  // namespace
