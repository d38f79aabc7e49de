// The organizer's commands against organizer-sim, over both framings: what reached the
// organizer is read from its record.
#include <gtest/gtest.h>

#include "jex/category_box.hpp"
#include "platform/clock.hpp"
#include "qdt/qdt_file.hpp"
#include "sim_port.hpp"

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

TEST_P(Commands, BoxFileWithErrorQueryAndReset) {
    for (const char* errorReply : {"NG XPROT 00", "NG XPROT 01"}) {
        SCOPED_TRACE(errorReply);
        SimPort s({"--personality", "gx1", "--error-reply", errorReply}, GetParam());
        ASSERT_TRUE(s.Connect());
        const std::string boxFile = "\"F\",\"S1:ADDR.BOX\"\r\n\x1A";
        EXPECT_EQ(s.port.SendBoxFile(boxFile), std::string(errorReply) == "NG XPROT 00" ? 1 : 0);
        simkit::Json record = s.sim.Stop();
        EXPECT_EQ(record["violations"].size(), 0u);
        ASSERT_EQ(record["payloads"].size(), 1u);
        EXPECT_EQ(Lower(record["payloads"][0]["hex"].AsString()), Lower(HexText(boxFile)));
        EXPECT_TRUE(s.Messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Commands, ::testing::Values(kDocking, kInfrared),
                         [](const auto& info) { return info.param == kDocking ? "Docking" : "Infrared"; });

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

// Faults of the organizer, each ending the command as a failure with one message, the port
// still usable or broken for good, never a hang.
TEST(CommandsFaults, DockingFaults) {
    struct Case {
        std::vector<std::string> fault;
        bool recovers;
        const char* why;
    } cases[] = {
        {{"--fault", "no-ack:2"}, true, "a block not acknowledged is sent again"},
        {{"--fault", "bad-checksum:2"}, true, "a damaged block is refused and taken again"},
        {{"--fault", "drop-byte:2"}, true, "a block short of a byte is taken again"},
        {{"--fault", "garbage:2"}, true, "garbage before a block is skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The port waits 10 s for an ACK that does not come; the organizer must outlast that.
        std::vector<std::string> options = {"--personality", "dm208", "--session-idle-ms", "30000"};
        options.insert(options.end(), c.fault.begin(), c.fault.end());
        SimPort s(options, kDocking);
        ASSERT_TRUE(s.Connect());
        std::string info;
        EXPECT_EQ(s.port.ReceiveSystemInformation(info), c.recovers);
        EXPECT_EQ(s.port.Memory(), 1);
        EXPECT_TRUE(s.port.Reset());
        EXPECT_TRUE(s.Messages().empty());
        simkit::Json record = s.sim.Stop();
        EXPECT_EQ(record["violations"].size(), 0u);
    }
}

TEST(CommandsFaults, SilenceAndHangUpEndInComPortError) {
    for (const char* fault : {"silence:2", "hangup:2"}) {
        SCOPED_TRACE(fault);
        SimPort s({"--personality", "dm208", "--fault", fault}, kDocking);
        ASSERT_TRUE(s.Connect());
        std::string info;
        EXPECT_TRUE(s.port.ReceiveSystemInformation(info)) << "the second block is the last the organizer sends";
        // From here on the port's windows pass on a test clock.
        platform::ManualClock clock(1000, 1);
        platform::SetClock(&clock);
        const uint32_t start = platform::TickMs();
        EXPECT_EQ(s.port.Memory(), -1);
        EXPECT_LE(platform::TickMs() - start, 60000u + 370000u + 1000u) << "within the windows";
        std::vector<std::string> messages = s.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("COM port error"), std::string::npos);
        platform::SetClock(nullptr);
    }
}

}  // namespace
