// The organizer's commands against organizer-sim, over both framings: what reached the
// organizer is read from its record.
#include <gtest/gtest.h>

#include "jex/category_box.hpp"
#include "platform/clock.hpp"
#include "qdt/qdt_file.hpp"
#include "jex_test/sim_port.hpp"

namespace {

using namespace jex;
using jex_test::Lower;
using jex_test::SimPort;
using platform_test::HexText;

std::string DataSection(size_t lines) {
    std::string data = "Velta Download Data V1.0\r\n\"C\",\"M\",\" \"\r\n\"I\",\"CGR1\",\"QMEM\"\r\n";
    for (size_t i = 0; i < lines; ++i) data += "\"D\",\"\",\"memo line " + std::to_string(i) + "\"\r\n";
    return data + "\x1A";
}

class Commands : public ::testing::TestWithParam<int> {};

TEST_P(Commands, DmSessionMemoryRateDownloadReset) {
    SimPort s({"--personality", "dm208"}, GetParam());
    ASSERT_TRUE(s.Connect());
    std::string info;
    ASSERT_TRUE(s.port.ReceiveSystemInformation(info));
    EXPECT_EQ(info, "DM-208 Version 1.0 (1.0) 9.0");
    EXPECT_EQ(s.port.Memory(), 1);
    ASSERT_TRUE(s.port.SetBaud(38400));
    const std::string payload = DataSection(300);
    EXPECT_EQ(s.port.Download(payload), 1);
    EXPECT_TRUE(s.port.Reset());
    simkit::Json record = s.sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    ASSERT_EQ(record["payloads"].size(), 1u);
    EXPECT_EQ(Lower(record["payloads"][0]["hex"].AsString()), Lower(HexText(payload)));
    EXPECT_TRUE(s.Messages().empty());
    if (GetParam() == kDocking) {
        EXPECT_EQ(record["rate_requested"].AsInt(), 38400);
        bool seen = false;
        for (size_t i = 0; i < record["line_rates_seen"].size(); ++i)
            seen = seen || record["line_rates_seen"][i].AsInt() == 38400;
        EXPECT_TRUE(seen) << "the payload went at 38400";
    }
}

TEST_P(Commands, ClearRefusalsAreNotExchangeFailures) {
    SimPort s({"--personality", "dm126", "--memory", "ng", "--download", "ng"}, GetParam());
    ASSERT_TRUE(s.Connect());
    EXPECT_EQ(s.port.Memory(), 0);
    EXPECT_EQ(s.port.Download(DataSection(2)), 0);
    EXPECT_TRUE(s.Messages().empty()) << "an NG is for the caller to tell";
    EXPECT_TRUE(s.port.Reset());
}

TEST_P(Commands, CategoryBoxReadAndWrittenBack) {
    SimPort s({"--personality", "dm208", "--categories", "Business,Home,~Xy,~,OTHERS"}, GetParam());
    ASSERT_TRUE(s.Connect());
    std::string box;
    ASSERT_TRUE(s.port.ReceiveCategoryBox("S1:MEMOCTG1.BOX", false, box));
    auto parsed = ParseCategoryBox(box);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->entries.size(), 5u);
    ASSERT_EQ(parsed->FirstFree(), 2);
    auto grown = BoxWithCategory(box, *parsed, 2, "Work");
    ASSERT_TRUE(grown);
    ASSERT_TRUE(s.port.SendCategoryBox(*grown));
    EXPECT_TRUE(s.port.Reset());
    simkit::Json record = s.sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    ASSERT_EQ(record["category_boxes_received"].size(), 1u);
    const simkit::Json& received = record["category_boxes_received"][0];
    EXPECT_EQ(received["problems"].size(), 0u);
    EXPECT_EQ(received["entries"][2]["name"].AsString(), "Work");
}

TEST_P(Commands, UnknownBoxIsAFailedCommand) {
    SimPort s({"--personality", "dm208"}, GetParam());
    ASSERT_TRUE(s.Connect());
    std::string box;
    EXPECT_FALSE(s.port.ReceiveCategoryBox("S1:NOSUCH.BOX", false, box));
    ASSERT_EQ(s.Messages().size(), 1u);
    EXPECT_NE(s.Messages()[0].find("COM port error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Commands, ::testing::Values(kDocking, kInfrared),
                         [](const auto& info) { return info.param == kDocking ? "Docking" : "Infrared"; });

// A GX organizer answers a box file's error query; its answer decides the result, and either
// way the box reached it whole with no message shown.
struct ErrorQueryRow {
    const char* name;
    int mode;
    const char* errorReply;
    int result;
    const char* why;
};

void PrintTo(const ErrorQueryRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandsBoxFile : public ::testing::TestWithParam<ErrorQueryRow> {};

TEST_P(CommandsBoxFile, ErrorQueryDecidesTheResult) {
    const ErrorQueryRow& row = GetParam();
    SCOPED_TRACE(row.why);
    SimPort s({"--personality", "gx1", "--error-reply", row.errorReply}, row.mode);
    ASSERT_TRUE(s.Connect());
    const std::string boxFile = "\"F\",\"S1:ADDR.BOX\"\r\n\x1A";
    EXPECT_EQ(s.port.SendBoxFile(boxFile), row.result);
    simkit::Json record = s.sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    ASSERT_EQ(record["payloads"].size(), 1u);
    EXPECT_EQ(Lower(record["payloads"][0]["hex"].AsString()), Lower(HexText(boxFile)));
    EXPECT_TRUE(s.Messages().empty());
}

const ErrorQueryRow kErrorQueryRows[] = {
    {"Docking_NoError", kDocking, "NG XPROT 00", 1, "error code 00: the organizer stored the box"},
    {"Docking_Error", kDocking, "NG XPROT 01", 0, "any other code: the organizer refused the box"},
    {"Infrared_NoError", kInfrared, "NG XPROT 00", 1, "error code 00 over infrared"},
    {"Infrared_Error", kInfrared, "NG XPROT 01", 0, "a refusal over infrared"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CommandsBoxFile, ::testing::ValuesIn(kErrorQueryRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandsInfrared, RateChangeSendsNothing) {
    SimPort s({"--personality", "dm208"}, kInfrared);
    ASSERT_TRUE(s.Connect());
    ASSERT_TRUE(s.port.SetBaud(38400));
    EXPECT_FALSE(s.port.SetBaud(57600)) << "a rate without a code is refused";
    EXPECT_TRUE(s.port.Reset());
    simkit::Json record = s.sim.Stop();
    for (size_t i = 0; i < record["commands"].size(); ++i)
        EXPECT_NE(record["commands"][i]["text"].AsString(), "WSYS SET BAUD");
}

// Installs a clock for its life and gives back the one before (the fixture's shortened time).
class ScopedClock {
public:
    explicit ScopedClock(platform::Clock& clock) : previous_(&platform::CurrentClock()) { platform::SetClock(&clock); }
    ~ScopedClock() { platform::SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    platform::Clock* previous_;
};

// Line faults of the organizer on the docking path that the framing recovers from: the
// command still succeeds, the port stays usable for the next command, and no message is shown.
struct RecoveredFaultRow {
    const char* name;
    const char* fault;
    bool recovers;
    const char* why;
};

void PrintTo(const RecoveredFaultRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandsDockingFaults : public ::testing::TestWithParam<RecoveredFaultRow> {};

TEST_P(CommandsDockingFaults, CommandEndsAndThePortStaysUsable) {
    const RecoveredFaultRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // The port waits 10 s for an ACK that does not come; the organizer must outlast that.
    SimPort s({"--personality", "dm208", "--session-idle-ms", "30000", "--fault", row.fault}, kDocking);
    ASSERT_TRUE(s.Connect());
    std::string info;
    EXPECT_EQ(s.port.ReceiveSystemInformation(info), row.recovers);
    EXPECT_EQ(s.port.Memory(), 1);
    EXPECT_TRUE(s.port.Reset());
    EXPECT_TRUE(s.Messages().empty());
    simkit::Json record = s.sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
}

const RecoveredFaultRow kRecoveredFaultRows[] = {
    {"NoAck", "no-ack:2", true, "a block not acknowledged is sent again"},
    {"BadChecksum", "bad-checksum:2", true, "a damaged block is refused and taken again"},
    {"DropByte", "drop-byte:2", true, "a block short of a byte is taken again"},
    {"Garbage", "garbage:2", true, "garbage before a block is skipped"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CommandsDockingFaults, ::testing::ValuesIn(kRecoveredFaultRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An organizer that goes quiet or hangs up mid-command: the command fails within the port's
// windows with one "COM port error", never a hang.
struct LostLineRow {
    const char* name;
    const char* fault;
    uint32_t timeScale;
    const char* why;
};

void PrintTo(const LostLineRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandsLostLine : public ::testing::TestWithParam<LostLineRow> {};

TEST_P(CommandsLostLine, EndsInComPortError) {
    const LostLineRow& row = GetParam();
    SCOPED_TRACE(row.why);
    SimPort s(row.timeScale, {"--personality", "dm208", "--fault", row.fault}, kDocking);
    ASSERT_TRUE(s.Connect());
    std::string info;
    EXPECT_TRUE(s.port.ReceiveSystemInformation(info)) << "the second block is the last the organizer sends";
    // From here on the port's windows pass on a test clock.
    platform::ManualClock clock(1000, 1);
    ScopedClock manual(clock);
    const uint32_t start = platform::TickMs();
    EXPECT_EQ(s.port.Memory(), -1);
    EXPECT_LE(platform::TickMs() - start, 60000u + 370000u + 1000u) << "within the windows";
    std::vector<std::string> messages = s.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("COM port error"), std::string::npos);
}

const LostLineRow kLostLineRows[] = {
    {"Silence", "silence:2", platform_test::kTestTimeScale, "the organizer sends nothing after its second block"},
    // The organizer hangs up a few of its milliseconds after the PC has read the block, and the
    // PC's ACK of it must come first; on shortened time those are too few to be sure of on a
    // loaded runner, so this row keeps real time (the windows afterwards pass on a test clock).
    {"HangUp", "hangup:2", jex_test::kRealTime, "the organizer closes the line after its second block"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CommandsLostLine, ::testing::ValuesIn(kLostLineRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
