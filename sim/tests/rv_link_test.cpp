// The RV organizer driven as the PC drives it, byte by byte over the pseudo-terminal.
#include <gtest/gtest.h>

#include "rv_pc.hpp"
#include "simkit/sim_process.hpp"

using namespace simtest;
using simkit::Json;
using simkit::RawPort;
using simkit::SimProcess;

namespace {

const std::vector<std::string> kFast = {"--announce-ms", "300"};

std::vector<std::string> With(std::vector<std::string> extra) {
    std::vector<std::string> args = kFast;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

void ExpectNoViolations(const Json& record) {
    const Json& violations = record["violations"];
    for (size_t i = 0; i < violations.size(); ++i)
        ADD_FAILURE() << violations[i]["kind"].AsString() << ": " << violations[i]["detail"].AsString();
}

TEST(RvLink, ProbeWaitSystemInformationPutAndClose) {
    SimProcess sim(With({"--model", "0x9201", "--clock", "20001231235959", "--gx-word", "0x1234",
                         "--gx-entry", "0x0300:7", "--info-word", "0x0102", "--info-byte4", "3",
                         "--info-byte5", "4"}));
    {
        // The identification probe only listens, then closes the port.
        RawPort probe(sim.Device(), 19200);
        EXPECT_FALSE(probe.ReadUntil({0x00, 0x05}, 3000).empty());
    }
    RvPc pc(sim.Device());
    Received first = pc.WaitConnection();
    ASSERT_TRUE(first.complete);
    EXPECT_TRUE(first.checksumOk);
    EXPECT_EQ(first.kind, 0x01);
    EXPECT_EQ(first.data.size(), 2u);

    Received info = pc.Command(0x02);
    ASSERT_TRUE(info.complete);
    EXPECT_TRUE(info.checksumOk);
    EXPECT_EQ(info.code, 0xF100);
    EXPECT_EQ(info.data, (Bytes{0x01, 0x92, 0x02, 0x01, 0x03, 0x04, 0x20, 0x00, 0x12, 0x31, 0x23, 0x59, 0x59,
                                0x12, 0x34, 0x03, 0x00, 0x07}));

    Received accepted = pc.Command(0x11, {0x03, 0x00, 0x01, 0x00});
    EXPECT_EQ(accepted.code, 0xF100);
    EXPECT_TRUE(accepted.data.empty());
    Received id = pc.Data(0xFFFF, Cat({{0xFF, 0xFF, 0x01}, Text("Title"), {0x00}, Text("Body"), {0x00}}));
    ASSERT_TRUE(id.complete);
    EXPECT_EQ(id.code, 0xF200);
    EXPECT_EQ(id.data, (Bytes{0x01, 0x00}));

    Received closed = pc.Command(0x04);
    EXPECT_EQ(closed.code, 0xF100);

    Json record = sim.Stop();
    ExpectNoViolations(record);
    ASSERT_EQ(record["records"].size(), 1u);
    const Json& stored = record["records"][0];
    EXPECT_EQ(stored["app"].AsString(), "0x0300");
    EXPECT_EQ(stored["id"].AsInt(), 1);
    EXPECT_EQ(stored["fields"][0]["hex"].AsString(), "01");
    EXPECT_EQ(stored["fields"][1]["text"].AsString(), "Title");
    EXPECT_EQ(stored["fields"][2]["text"].AsString(), "Body");
    const Json& commands = record["commands"];
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0]["code"].AsString(), "0x01");
    EXPECT_EQ(commands[1]["code"].AsString(), "0x02");
    EXPECT_EQ(commands[2]["code"].AsString(), "0x11");
    EXPECT_EQ(commands[3]["code"].AsString(), "0x04");
    EXPECT_EQ(record["line_rate"].AsInt(), 19200);
    EXPECT_EQ(record["sessions"].AsInt(), 1);
}

}  // namespace
