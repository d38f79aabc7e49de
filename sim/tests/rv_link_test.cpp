// The RV organizer driven as the PC drives it, byte by byte over the pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform_test/time_scale.hpp"
#include "rv_pc.hpp"
#include "simkit/sim_process.hpp"

using namespace simtest;
using simkit::Json;
using simkit::RawPort;
using simkit::SimProcess;

namespace {

// A shorter announcement interval, so waiting for the organizer's call costs less time.
const std::vector<std::string> kFast = {"--announce-ms", "300"};

// Puts the shared fast options first and then the caller's own arguments.
std::vector<std::string> With(std::vector<std::string> extra) {
    std::vector<std::string> args = kFast;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Adds one non-fatal failure per recorded violation, giving its kind and detail, so the test goes
// on and reports all of them.
void ExpectNoViolations(const Json& record) {
    const Json& violations = record["violations"];
    for (size_t i = 0; i < violations.size(); ++i)
        ADD_FAILURE() << violations[i]["kind"].AsString() << ": " << violations[i]["detail"].AsString();
}

// Reads the whole file into one string; a missing file yields an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RvLink, ProbeWaitSystemInformationPutAndClose) {
    platform_test::ScopedTimeScale time;  // the organizer's calls and time-outs come sooner
    // The process id keeps the path apart from that of any other test run at the same time.
    std::string linkFile = testing::TempDir() + "organizer-link-" + std::to_string(::getpid());
    SimProcess sim(
        With({"--link-file", linkFile, "--model", "0x9201", "--clock", "20001231235959", "--gx-word", "0x1234",
              "--gx-entry", "0x0300:7", "--info-word", "0x0102", "--info-byte4", "3", "--info-byte5", "4"}));
    // The organizer writes its terminal's path, followed by one newline, into the link file.
    EXPECT_EQ(ReadText(linkFile), sim.Device() + "\n");
    std::remove(linkFile.c_str());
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

    // The reply data is built from the options: 01 92 is model 0x9201 low byte first, 02 01 is
    // info word 0x0102, then bytes 3 and 4, seven BCD clock bytes, 12 34 for gx word 0x1234 high
    // byte first, and 03 00 07 for gx entry 0x0300:7.
    Received info = pc.Command(0x02);
    ASSERT_TRUE(info.complete);
    EXPECT_TRUE(info.checksumOk);
    EXPECT_EQ(info.code, 0xF100);
    EXPECT_EQ(info.data, (Bytes{0x01, 0x92, 0x02, 0x01, 0x03, 0x04, 0x20, 0x00, 0x12, 0x31, 0x23, 0x59, 0x59, 0x12,
                                0x34, 0x03, 0x00, 0x07}));

    // Put command: application 0x0300, then a record count of 1, low byte first.
    Received accepted = pc.Command(0x11, {0x03, 0x00, 0x01, 0x00});
    EXPECT_EQ(accepted.code, 0xF100);
    EXPECT_TRUE(accepted.data.empty());
    // Id 0xFFFF asks for a new id; the reply carries the id handed out, 01 00, meaning 1, low byte
    // first.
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
    // The put's data packet is not in this list, only the four command codes.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0]["code"].AsString(), "0x01");
    EXPECT_EQ(commands[1]["code"].AsString(), "0x02");
    EXPECT_EQ(commands[2]["code"].AsString(), "0x11");
    EXPECT_EQ(commands[3]["code"].AsString(), "0x04");
    EXPECT_EQ(record["line_rate"].AsInt(), 19200);
    EXPECT_EQ(record["sessions"].AsInt(), 1);
}

}  // namespace

namespace {

// Builds a memo body: the id low byte first, attribute 0x01, then title and body, each ending in
// 0x00.
Bytes MemoBody(uint16_t id, const std::string& title, const std::string& body) {
    return Cat({{static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8), 0x01},
                Text(title),
                {0x00},
                Text(body),
                {0x00}});
}

// Connected organizer and PC, ready for commands. The organizer runs on shortened time: its
// calls, pauses and time-outs come sooner.
struct Linked {
    // Members are built in declaration order, so the time scale is in force before the organizer
    // starts, and the PC connects before any test body runs.
    explicit Linked(std::vector<std::string> extra) : sim(With(std::move(extra))), pc(sim.Device()) {
        Received first = pc.WaitConnection();
        EXPECT_TRUE(first.complete && first.checksumOk);
    }
    platform_test::ScopedTimeScale time;
    SimProcess sim;
    RvPc pc;
};

TEST(RvLink, RecordCommandsKeepTheStore) {
    // One seeded memo (changed on the organizer) and one deleted id.
    // The seed: application 0x0300, attribute 01, "Old" and "X" with their terminators.
    const std::string seed = std::string("0x0300:01") + "4F6C6400" + "5800";
    Linked link({"--seed", seed, "--deleted-id", "77", "--first-id", "10"});
    RvPc& pc = link.pc;

    // Three records in one put: block codes F101, F201, FFFF.
    EXPECT_EQ(pc.Command(0x11, {0x03, 0x00, 0x03, 0x00}).code, 0xF100);
    std::vector<uint16_t> ids;
    const uint16_t blocks[] = {0xF101, 0xF201, 0xFFFF};
    for (int i = 0; i < 3; ++i) {
        Received r = pc.Data(blocks[i], MemoBody(0xFFFF, "T" + std::to_string(i), "B"));
        ASSERT_EQ(r.code, 0xF200);
        ASSERT_EQ(r.data.size(), 2u);
        // Each reply's two data bytes form the new id, low byte first.
        ids.push_back(static_cast<uint16_t>(r.data[0] | r.data[1] << 8));
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{11, 12, 13}));  // 10 went to the seeded record

    // Read one back.
    Received one = pc.Command(0x24, {0x03, 0x00, 12, 0x00});
    EXPECT_EQ(one.kind, 0x02);
    EXPECT_EQ(one.code, 0xFFFF);
    EXPECT_EQ(one.data, MemoBody(12, "T1", "B"));
    pc.Send(Packet(0x01, 0xF200, {}));
    // An unknown id comes back empty.
    Received none = pc.Command(0x24, {0x03, 0x00, 99, 0x00});
    EXPECT_EQ(none.code, 0xFFFF);
    EXPECT_TRUE(none.data.empty());
    pc.Send(Packet(0x01, 0xF200, {}));

    // Streamed download of all memos: one packet per record, each answered by the PC.
    Received r = pc.Command(0x21, {0x03, 0x00});
    std::vector<uint16_t> codes;
    for (;;) {
        ASSERT_TRUE(r.complete);
        codes.push_back(r.code);
        if (r.code == 0xFFFF) break;
        r = pc.Answer();
    }
    pc.Send(Packet(0x01, 0xF200, {}));
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 2, 3, 0xFFFF}));

    // Only the seeded record is changed; after the clean-up none is.
    Received list = pc.Command(0x22, {0x03, 0x00});
    EXPECT_EQ(list.code, 0xFFFF);
    // The changed-id list holds id 10, low byte first.
    EXPECT_EQ(list.data, (Bytes{10, 0}));
    pc.Send(Packet(0x01, 0xF200, {}));
    EXPECT_EQ(pc.Command(0x34).code, 0xF100);
    list = pc.Command(0x22, {0x03, 0x00});
    EXPECT_TRUE(list.data.empty());
    pc.Send(Packet(0x01, 0xF200, {}));

    // The deleted-id list holds 77 from the options; command 0x33 then empties it, as the final
    // record confirms.
    Received deleted = pc.Command(0x23);
    EXPECT_EQ(deleted.data, (Bytes{77, 0}));
    pc.Send(Packet(0x01, 0xF200, {}));
    EXPECT_EQ(pc.Command(0x33).code, 0xF100);

    // Listed delete of two ids, then delete all of another application.
    EXPECT_EQ(pc.Command(0x32, {0x03, 0x00}).code, 0xF100);
    EXPECT_EQ(pc.Data(0xFFFF, {11, 0, 13, 0}).code, 0xF200);
    // Application bytes come high byte first here, as 0x03 0x00 does for 0x0300; no records of
    // this application exist.
    EXPECT_EQ(pc.Command(0x31, {0x01, 0x10}).code, 0xF100);

    // Synchronisation time.
    EXPECT_EQ(pc.Command(0x14, {0x20, 0x24, 0x02, 0x29, 0x10, 0x30, 0x00}).code, 0xF100);
    Received info = pc.Command(0x02);
    ASSERT_GE(info.data.size(), 13u);
    // The clock sits at data offsets 6 to 12, after the six model and info bytes.
    EXPECT_EQ(Bytes(info.data.begin() + 6, info.data.begin() + 13), (Bytes{0x20, 0x24, 0x02, 0x29, 0x10, 0x30, 0x00}));

    // Unlock with a nibble-swapped code.
    EXPECT_EQ(pc.Command(0x03, {0x14, 0x24, 0, 0, 0, 0, 0}).code, 0xF100);

    Json record = link.sim.Stop();
    ExpectNoViolations(record);
    const Json& records = record["records"];
    ASSERT_EQ(records.size(), 2u);
    // Records 11 and 13 were deleted, so the seeded record 10 and record 12 remain.
    EXPECT_EQ(records[0]["id"].AsInt(), 10);
    EXPECT_EQ(records[0]["fields"][1]["text"].AsString(), "Old");
    EXPECT_EQ(records[1]["id"].AsInt(), 12);
    EXPECT_EQ(record["deleted_ids"].size(), 0u);
    EXPECT_EQ(record["sync_time"].AsString(), "20240229103000");
    EXPECT_EQ(record["unlock_codes"][0].AsString(), "AB");
    EXPECT_EQ(record["records_put"].size(), 3u);
    EXPECT_EQ(record["records_put"][2]["block"].AsString(), "0xFFFF");
}

TEST(RvLink, BusyReplyIsFollowedByTheOrganizersHandshake) {
    Linked link({"--fault", "busy:2", "--busy-ms", "20"});
    RvPc& pc = link.pc;
    EXPECT_EQ(pc.Command(0x11, {0x03, 0x00, 0x01, 0x00}).code, 0xF100);
    // The data packet is written without reading a reply; the busy reply is read on its own.
    pc.Send(Packet(0x02, 0xFFFF, MemoBody(0xFFFF, "T", "B")));
    Received busy = pc.ReadPacket();
    EXPECT_EQ(busy.code, 0xF20F);
    // The organizer calls; the PC answers passively and then gets the real reply.
    EXPECT_EQ(pc.port().Read(2, 2000), (Bytes{0x00, 0x05}));
    pc.AnswerCall();
    Received real = pc.ReadPacket();
    EXPECT_EQ(real.code, 0xF200);
    // The real reply is id 1, low byte first.
    EXPECT_EQ(real.data, (Bytes{1, 0}));
    Json record = link.sim.Stop();
    ExpectNoViolations(record);
    EXPECT_EQ(record["faults"][0]["kind"].AsString(), "busy");
    EXPECT_EQ(record["records"].size(), 1u);
}

TEST(RvLink, BackupStreamsBlocksWithAHandshakeEachAndRestoreReplacesTheImage) {
    Linked link({"--backup-size", "5000"});
    RvPc& pc = link.pc;
    Received block = pc.Command(0x0E);
    ASSERT_TRUE(block.complete);
    EXPECT_EQ(block.kind, 0x02);
    // The first block's data starts with a two-byte block count, low byte first, so it holds only
    // 2046 image bytes.
    EXPECT_EQ(block.data.size(), 2048u);
    EXPECT_EQ(block.data[0], 3);  // the first-block word: three blocks
    Bytes image(block.data.begin() + 2, block.data.end());
    for (;;) {
        // Every block, the last one included, is acknowledged with 0xF200 before anything else
        // happens.
        pc.Send(Packet(0x01, 0xF200, {}));
        if (block.code == 0xFFFF) break;
        // Each further block follows the organizer's own handshake.
        ASSERT_EQ(pc.port().Read(2, 2000), (Bytes{0x00, 0x05}));
        ASSERT_NO_FATAL_FAILURE(pc.AnswerCall());
        block = pc.ReadPacket();
        ASSERT_TRUE(block.complete && block.checksumOk);
        image.insert(image.end(), block.data.begin(), block.data.end());
    }
    // The blocks together must give back exactly the 5000 bytes set by --backup-size.
    EXPECT_EQ(image.size(), 5000u);

    // The restore sends two data blocks. Read back, the new image is a single block: the count
    // word 1 0 followed by bytes 1 to 5.
    EXPECT_EQ(pc.Command(0x0F).code, 0xF100);
    EXPECT_EQ(pc.Data(0xF101, {1, 2, 3}).code, 0xF200);
    EXPECT_EQ(pc.Data(0xFFFF, {4, 5}).code, 0xF200);
    Received again = pc.Command(0x0E);
    EXPECT_EQ(again.code, 0xFFFF);
    EXPECT_EQ(again.data, (Bytes{1, 0, 1, 2, 3, 4, 5}));
    pc.Send(Packet(0x01, 0xF200, {}));

    Json record = link.sim.Stop();
    ExpectNoViolations(record);
    EXPECT_EQ(record["restores"][0]["hex"].AsString(), "0102030405");
}

// Faults on the organizer's side, each seen on the wire as the PC would see it.
struct WireFault {
    const char* name;
    const char* fault;
    // A plain function pointer, so each row's lambda must capture nothing.
    void (*expect)(Linked& link);
    const char* why;
};

// Lets gtest name a failing row by its name and not by a byte dump.
void PrintTo(const WireFault& row, std::ostream* out) {
    *out << row.name;
}

// An empty fixture, needed only to give the rows a parameterized suite.
class RvWireFault : public ::testing::TestWithParam<WireFault> {};

TEST_P(RvWireFault, InjectedFaultsShowOnTheWire) {
    const WireFault& row = GetParam();
    SCOPED_TRACE(row.why);
    Linked link({"--fault", row.fault});
    row.expect(link);
}

// The last argument turns each row's name into the test's name suffix, which gtest accepts only as
// letters, digits and underscores; hence "bad_checksum" next to the fault "bad-checksum".
INSTANTIATE_TEST_SUITE_P(
    RvLink, RvWireFault,
    ::testing::Values(
        WireFault{"bad_checksum", "bad-checksum:2",
                  [](Linked& link) {
                      Received info = link.pc.Command(0x02);
                      EXPECT_TRUE(info.complete);
                      EXPECT_FALSE(info.checksumOk);
                      // A second request comes back intact, showing that only one packet was
                      // damaged.
                      EXPECT_TRUE(link.pc.Command(0x02).checksumOk);
                  },
                  "the reply arrives whole with a wrong checksum; only the one packet"},
        WireFault{"drop_byte", "drop-byte:2",
                  [](Linked& link) {
                      link.pc.Handshake();
                      link.pc.Send(Packet(0x01, 0x02, {}));
                      // A short time-out, since the missing byte means the reply never completes.
                      Received info = link.pc.ReadPacket(500);
                      EXPECT_FALSE(info.complete);
                  },
                  "the reply is a byte short and never completes"},
        WireFault{"garbage", "garbage:2",
                  [](Linked& link) {
                      link.pc.Handshake();
                      link.pc.Send(Packet(0x01, 0x02, {}));
                      // Seven noise bytes are read raw, and only then the packet.
                      EXPECT_EQ(link.pc.port().Read(7, 2000), (Bytes{0xFF, 0x55, 0xAA, 0x13, 0x7F, 0x80, 0x33}));
                      EXPECT_TRUE(link.pc.ReadPacket().checksumOk);
                  },
                  "noise comes before an intact reply"},
        WireFault{"silence", "silence:1",
                  [](Linked& link) {
                      // A bare call with no handshake helper, since the expected answer never
                      // comes.
                      link.pc.port().Write(Bytes{0x00, 0x05});
                      // The cable still echoes; the organizer's 0x00 0x16 never comes.
                      EXPECT_EQ(link.pc.port().ReadAll(300), (Bytes{0x00, 0x05}));
                  },
                  "after its first packet the organizer answers no handshake"},
        WireFault{"refuse_record", "refuse-record:2",
                  [](Linked& link) {
                      RvPc& pc = link.pc;
                      EXPECT_EQ(pc.Command(0x11, {0x03, 0x00, 0x03, 0x00}).code, 0xF100);
                      EXPECT_EQ(pc.Data(0xF101, MemoBody(0xFFFF, "a", "b")).code, 0xF200);
                      // Code 0xF281 is the refusal of the second record.
                      EXPECT_EQ(pc.Data(0xF201, MemoBody(0xFFFF, "a", "b")).code, 0xF281);
                      Json record = link.sim.Stop();
                      EXPECT_EQ(record["records"].size(), 1u);
                      EXPECT_EQ(record["faults"][0]["kind"].AsString(), "refuse-record");
                  },
                  "the second record of a put is refused and only the first is stored"},
        WireFault{"alter_record", "alter-record:2",
                  [](Linked& link) {
                      RvPc& pc = link.pc;
                      EXPECT_EQ(pc.Command(0x11, {0x03, 0x00, 0x02, 0x00}).code, 0xF100);
                      EXPECT_EQ(pc.Data(0xF101, MemoBody(0xFFFF, "one", "b")).code, 0xF200);
                      Received second = pc.Data(0xFFFF, MemoBody(0xFFFF, "two", "b"));
                      EXPECT_EQ(second.code, 0xF200);
                      ASSERT_EQ(second.data.size(), 2u);
                      const uint16_t id = static_cast<uint16_t>(second.data[0] | second.data[1] << 8);
                      // Read back, the second record differs from what was sent in one byte.
                      Received back = pc.Command(
                          0x24, {0x03, 0x00, static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)});
                      // Only the first byte of the text differs: "two" is stored as "#wo".
                      EXPECT_EQ(back.data, MemoBody(id, "#wo", "b"));
                      pc.Send(Packet(0x01, 0xF200, {}));
                      Json record = link.sim.Stop();
                      ExpectNoViolations(record);
                      EXPECT_EQ(record["records"][0]["fields"][1]["text"].AsString(), "one");
                      EXPECT_EQ(record["faults"][0]["kind"].AsString(), "alter-record");
                      EXPECT_EQ(record["faults"][0]["at"].AsInt(), 2);
                  },
                  "the second record put is stored altered while its reply is normal"},
        WireFault{"hangup_put", "hangup-put:2",
                  [](Linked& link) {
                      RvPc& pc = link.pc;
                      EXPECT_EQ(pc.Command(0x11, {0x03, 0x00, 0x03, 0x00}).code, 0xF100);
                      EXPECT_EQ(pc.Data(0xF101, MemoBody(0xFFFF, "a", "b")).code, 0xF200);
                      // Written raw, without waiting for its echo, because the line drops when it
                      // arrives.
                      pc.port().Write(Packet(0x02, 0xF201, MemoBody(0xFFFF, "c", "d")));
                      EXPECT_EQ(link.sim.WaitExit(5000), 0);
                      // The run has already ended on its own, so its record is read after the
                      // exit.
                      Json record = link.sim.Record();
                      EXPECT_EQ(record["records"].size(), 1u) << "the record that arrived was not stored";
                      EXPECT_EQ(record["faults"][0]["kind"].AsString(), "hangup-put");
                  },
                  "the line drops when the second record arrives, before it is stored"}),
    [](const ::testing::TestParamInfo<WireFault>& info) { return std::string(info.param.name); });

TEST(RvLink, HangUpEndsTheRunAndKeepsTheRecord) {
    platform_test::ScopedTimeScale time;
    SimProcess sim(With({"--fault", "hangup:2"}));
    {
        // The PC's side, closed once the line is down, as porter closes its port.
        RvPc pc(sim.Device());
        Received first = pc.WaitConnection();
        EXPECT_TRUE(first.complete && first.checksumOk);
        pc.Handshake();
        pc.Send(Packet(0x01, 0x02, {}));
        EXPECT_TRUE(pc.ReadPacket().complete);  // the reply is written before the line drops
        EXPECT_EQ(sim.WaitExit(5000), 0);
    }
    Json record = sim.Record();
    EXPECT_EQ(record["faults"][0]["kind"].AsString(), "hangup");
    // The line's name is gone, and no new terminal takes its number while the test may still
    // try the path (another test's organizer would answer there).
    EXPECT_FALSE(std::filesystem::exists(sim.Device()));
    // Opens a fresh terminal and reads its path; ptsname_r returns 0 on success, so the assert
    // follows the close.
    const int other = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    char name[64] = "";
    const int named = ::ptsname_r(other, name, sizeof name);
    ::close(other);
    ASSERT_EQ(named, 0);
    EXPECT_NE(std::string(name), sim.Device());
}

// What the organizer notices in the PC's bytes.
TEST(RvLink, ViolationsByThePcAreRecorded) {
    Linked link({});
    RvPc& pc = link.pc;
    // A command whose checksum is wrong is answered 0xF182.
    Bytes damaged = Packet(0x01, 0x02, {});
    // With no data, index 5 is the checksum's low byte, so flipping one bit there spoils only the
    // checksum.
    damaged[5] ^= 0x01;
    pc.Handshake();
    pc.Send(damaged);
    EXPECT_EQ(pc.ReadPacket().code, 0xF182);
    // A command without its handshake is still served.
    pc.Send(Packet(0x01, 0x02, {}));
    EXPECT_EQ(pc.ReadPacket().code, 0xF100);
    // A data packet with the wrong block code, and a record that misses its terminator.
    EXPECT_EQ(pc.Command(0x11, {0x03, 0x00, 0x02, 0x00}).code, 0xF100);
    // Still answered 0xF200 although the block code is wrong; the mismatch shows up only among the
    // violations.
    EXPECT_EQ(pc.Data(0xF201, MemoBody(0xFFFF, "a", "b")).code, 0xF200);
    // The second text lacks its 0x00, and the reply is 0xF292.
    EXPECT_EQ(pc.Data(0xFFFF, {0xFF, 0xFF, 0x01, 'a'}).code, 0xF292);
    // A lone preamble 0x00 before a packet is no violation.
    pc.Handshake();
    pc.Send(Cat({{0x00}, Packet(0x01, 0x02, {})}));
    EXPECT_EQ(pc.ReadPacket().code, 0xF100);
    // Another rate than the organizer's.
    pc.port().SetRate(38400);
    pc.Handshake();
    pc.Send(Packet(0x01, 0x02, {}));
    // The reply itself is not checked; only the line rate it was sent at counts.
    pc.ReadPacket();

    Json record = link.sim.Stop();
    std::vector<std::string> kinds;
    for (const Json& v : record["violations"].Items()) kinds.push_back(v["kind"].AsString());
    // Violations are listed in the order in which they occurred.
    EXPECT_EQ(kinds, (std::vector<std::string>{"bad-checksum", "no-handshake", "wrong-block-code", "bad-record",
                                               "line-rate"}));
    // The recorded rate is the last rate seen on the line.
    EXPECT_EQ(record["line_rate"].AsInt(), 38400);
}

TEST(RvLink, IdleLinkLapsesAndTheOrganizerAnnouncesAgain) {
    Linked link({"--session-idle-ms", "200"});
    // After 200 ms without traffic the session lapses and the organizer calls again.
    EXPECT_FALSE(link.pc.port().ReadUntil({0x00, 0x05}, 2000).empty());
    Received first = link.pc.WaitConnection();
    EXPECT_TRUE(first.complete);
    Json record = link.sim.Stop();
    // Two sessions: the first connection, and the one after the lapse.
    EXPECT_EQ(record["sessions"].AsInt(), 2);
    ExpectNoViolations(record);
}

TEST(RvLink, PacingSpacesBytesAtTheLineRate) {
    // 2048 + 7 bytes at 57600 baud, 10 bits each: about 357 ms of the organizer's time.
    Linked link({"--pace=57600", "--backup-size", "2046"});
    link.pc.Handshake();
    // Timed from before the command goes out, so a late start of the clock cannot shorten it.
    auto start = std::chrono::steady_clock::now();
    link.pc.Send(Packet(0x01, 0x0E, {}));
    Received block = link.pc.ReadPacket(5000);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(block.complete);
    // Both limits are in the organizer's scaled time; RealMs turns them into the real time
    // measured.
    EXPECT_GE(elapsed, std::chrono::milliseconds(link.time.RealMs(350)));
    EXPECT_LT(elapsed, std::chrono::milliseconds(link.time.RealMs(3000)));
}

}  // namespace
