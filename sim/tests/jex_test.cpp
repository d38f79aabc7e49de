// The JEX organizers driven as the PC drives them, byte by byte over the pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "jex_pc.hpp"
#include "platform_test/time_scale.hpp"
#include "simkit/sim_process.hpp"

using namespace simtest;
using simkit::Json;
using simkit::RawPort;
using simkit::SimProcess;

namespace {

// Each recorded violation becomes a separate non-fatal failure, with its kind and detail.
void ExpectNoViolations(const Json& record) {
    for (const Json& v : record["violations"].Items())
        ADD_FAILURE() << v["kind"].AsString() << ": " << v["detail"].AsString();
}

// Keeps the order of the record, so callers compare sequences, not sets.
std::vector<std::string> Kinds(const Json& list) {
    std::vector<std::string> kinds;
    for (const Json& v : list.Items()) kinds.push_back(v["kind"].AsString());
    return kinds;
}

// The category step of the PC: put `name` into the first free entry of a received box.
Bytes AddCategory(const Bytes& box, const std::string& name) {
    // Skips the first text line of the box; h ends up just past its CR LF.
    size_t h = 0;
    while (box[h] != '\r') ++h;
    h += 2;
    // Bytes h+5 to h+8 hold a big-endian length; r is the start of the part that follows it, whose
    // field offsets are used below. The box is assumed to be well formed, since no index is
    // checked.
    size_t r = h + 9 + (box[h + 5] << 24 | box[h + 6] << 16 | box[h + 7] << 8 | box[h + 8]);
    // Entries start at r+23. Each one is a state byte, a length byte, the name and one trailing
    // byte, so it takes length+3 bytes.
    size_t count = box[r + 22];
    size_t pos = r + 23;
    for (size_t i = 0; i < count; ++i) {
        size_t length = box[pos + 1];
        // Only an entry whose state byte is 0xFF is replaced, and only the first such entry; with
        // no free entry the result is empty.
        if (box[pos] == 0xFF) {
            // d is how much the box grows. Writing "Work" (4 bytes) over a free entry that still
            // holds "Xy" (2 bytes) gives d = 2, and the entry grows from 5 to 7 bytes.
            int d = static_cast<int>(name.size()) - static_cast<int>(length);
            Bytes out(box.begin(), box.begin() + static_cast<long>(pos));
            out.push_back(0xF0);
            out.push_back(static_cast<uint8_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0x00);
            out.insert(out.end(), box.begin() + static_cast<long>(pos + length + 3), box.end());
            // The byte after the header line is set to 0x69, which the record reports as the
            // marker.
            out[h + 1] = 0x69;
            // A negative d converts to a large uint32_t; because the addition wraps modulo 2^32,
            // the field still shrinks by |d|.
            auto add32 = [&](size_t at) {
                uint32_t v =
                    static_cast<uint32_t>(out[at] << 24 | out[at + 1] << 16 | out[at + 2] << 8 | out[at + 3]) + d;
                for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
            };
            // The two 32-bit size fields and the 16-bit field at r+20 all move by d, which keeps
            // the box consistent when the organizer parses it.
            add32(r + 4);
            add32(r + 14);
            uint16_t c = static_cast<uint16_t>((out[r + 20] << 8 | out[r + 21]) + d);
            out[r + 20] = static_cast<uint8_t>(c >> 8);
            out[r + 21] = static_cast<uint8_t>(c & 0xFF);
            return out;
        }
        pos += length + 3;
    }
    return {};
}

// Writes letters A to Z over and over, then a 0x1A, so the result is exactly `size` bytes; 3000
// gives 2999 letters and the 0x1A. A size of 0 still yields one byte.
Bytes DataSection(size_t size) {
    Bytes data;
    while (data.size() + 1 < size) data.push_back(static_cast<uint8_t>('A' + data.size() % 26));
    data.push_back(0x1A);
    return data;
}

TEST(JexDocking, DmProbeStartBlockInformationMemoryRateCategoryDownloadAndReset) {
    // The scale applies only while this object lives, so it must be created before the organizer
    // starts.
    platform_test::ScopedTimeScale time;  // the organizer's calls and time-outs come sooner
    SimProcess sim({"--personality", "dm208", "--categories", "Home,~Xy,OTHERS"});
    {
        // The probe only waits to see the organizer's first ENQ control frame. It is closed at the
        // end of the block, before DockingPc opens the terminal.
        RawPort probe(sim.Device(), 9600, true);
        EXPECT_FALSE(probe.ReadUntil({0x00, 0x96, 0x82, 0x05}, 3000).empty());
    }
    DockingPc pc(sim.Device());
    auto start = pc.Receive();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, Text("JEX START"));

    // Exchange sends the command as blocks, then receives one whole reply message.
    auto info = pc.Exchange(Command("WSYS RECEIVE JEX_ALL S1:"));
    ASSERT_TRUE(info);
    EXPECT_EQ(std::string(info->begin(), info->end()), "DM-208 Version 1.0 (1.0) 9.0");
    EXPECT_EQ(pc.Exchange(Command("WSYS MEM")), Text("OK"));
    // The rate bytes go in as raw bytes; the record checked below must show 38400 as the requested
    // rate.
    EXPECT_EQ(pc.Exchange(Cat({Text("WSYS SET BAUD "), {0x00, 0x08, 0x00}})), Text("OK"));
    // Like the PC, change the rate only after a pause, once the last bytes are through.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The rate changes only after the OK has arrived, so that reply is still read at 9600.
    pc.port().SetRate(38400);

    auto box = pc.Exchange(Command("WDAT RECEIVE S1:MEMOCTG1.BOX"));
    ASSERT_TRUE(box);
    // The box is changed the way the PC changes it; an empty result means the box had no free
    // entry.
    Bytes written = AddCategory(*box, "Work");
    ASSERT_FALSE(written.empty());
    // WDAT SEND gets no reply of its own: the box goes right after it, with Send and not Exchange.
    ASSERT_TRUE(pc.Send(Command("WDAT SEND")));
    ASSERT_TRUE(pc.Send(written));
    // The organizer keeps the box: asked again, it sends the new one.
    EXPECT_EQ(pc.Exchange(Command("WDAT RECEIVE S1:MEMOCTG1.BOX")), written);

    ASSERT_TRUE(pc.Send(Command("WSYS DOWNLOAD")));
    // Send cuts the 3000 bytes into 2048 and 952; the last block is numbered 0xFFFF.
    Bytes payload = DataSection(3000);  // two blocks
    EXPECT_EQ(pc.Exchange(payload), Text("OK"));
    EXPECT_EQ(pc.Exchange(Command("WSYS RESET")), Text("OK"));
    // After the reset the organizer offers its start block again, at 9600 baud.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pc.port().SetRate(9600);
    EXPECT_EQ(pc.Receive(), Text("JEX START"));
    EXPECT_EQ(pc.Exchange(Command("WSYS MEM")), Text("OK"));

    Json record = sim.Stop();
    ExpectNoViolations(record);
    ASSERT_EQ(record["payloads"].size(), 1u);
    EXPECT_EQ(record["payloads"][0]["length"].AsInt(), 3000);
    EXPECT_EQ(record["payloads"][0]["text"].AsString(), std::string(payload.begin(), payload.end()));
    const Json& received = record["category_boxes_received"][0];
    EXPECT_EQ(received["name"].AsString(), "S1:MEMOCTG1.BOX");
    EXPECT_EQ(received["marker"].AsString(), "0x69");
    EXPECT_EQ(received["entries"][1]["name"].AsString(), "Work");
    EXPECT_EQ(received["entries"][1]["state"].AsString(), "0xF0");
    EXPECT_EQ(received["problems"].size(), 0u);
    // Two boxes were sent because the box was asked for twice.
    EXPECT_EQ(record["category_boxes_sent"].size(), 2u);
    EXPECT_EQ(record["rate_requested"].AsInt(), 38400);
    // The line rate after the reset is back to 9600, although 38400 is still recorded as
    // requested.
    EXPECT_EQ(record["line_rate"].AsInt(), 9600);
    std::vector<std::string> texts;
    for (const Json& c : record["commands"].Items()) texts.push_back(c["text"].AsString());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "WSYS RECEIVE JEX_ALL S1:", "WSYS MEM", "WSYS SET BAUD", "WDAT RECEIVE S1:MEMOCTG1.BOX",
                         "WDAT SEND", "WDAT RECEIVE S1:MEMOCTG1.BOX", "WSYS DOWNLOAD", "WSYS RESET", "WSYS MEM"}));
    // The start block before the reset and the one after it count as two sessions.
    EXPECT_EQ(record["sessions"].AsInt(), 2);
}

// Builds the head of a file message: two CRLF-ended lines, the body length and the low 16 bits of
// the byte sum of the body, both big-endian, then the header. The body itself is not included and
// goes later in chunks. A 5000-byte body gives length bytes 0x13 0x88.
Bytes ProgramFileMessage(const std::string& name, const std::string& second, const Bytes& header, const Bytes& body) {
    unsigned sum = 0;
    for (uint8_t b : body) sum += b;
    return Cat({Text(name),
                {'\r', '\n'},
                Text(second),
                {'\r', '\n'},
                {static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size() & 0xFF),
                 static_cast<uint8_t>((sum >> 8) & 0xFF), static_cast<uint8_t>(sum & 0xFF)},
                header});
}

TEST(JexDocking, GxProgramFilesInChunksAndSameFile) {
    platform_test::ScopedTimeScale time;  // the organizer's calls and time-outs come sooner
    // --same-file=OLD.BAS makes the organizer answer SF for that one name.
    SimProcess sim({"--personality", "gx2", "--same-file=OLD.BAS"});
    DockingPc pc(sim.Device());
    ASSERT_TRUE(pc.Receive());
    EXPECT_EQ(pc.Exchange(Command("WSYS RECEIVE JEX_ALL S1:")), Text("NT-481 Version 1.0"));
    EXPECT_EQ(pc.Exchange(Command("WBAS SEND 02")), Text("OK"));
    // 17 header bytes show up as 34 hex characters in the record.
    Bytes header(17, 0x33);
    header[0] = 0x10;
    Bytes body(5000);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(pc.Exchange(ProgramFileMessage("PFILE:GAME.BAS", "My game", header, body)), Text("OK"));
    // Each chunk starts with its own big-endian 2-byte length. 5000 bytes make chunks of 2048,
    // 2048 and 904, which is why the record shows three chunks with the last one 904.
    for (size_t pos = 0; pos < body.size(); pos += 2048) {
        size_t n = std::min<size_t>(2048, body.size() - pos);
        Bytes chunk = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
        chunk.insert(chunk.end(), body.begin() + static_cast<long>(pos), body.begin() + static_cast<long>(pos + n));
        EXPECT_EQ(pc.Exchange(chunk), Text("OK"));
    }
    // The name matches the --same-file option, so the reply is SF and not OK.
    EXPECT_EQ(pc.Exchange(ProgramFileMessage("DFILE:OLD.BAS", "", {0x00}, {1, 2, 3})), Text("SF"));
    EXPECT_EQ(pc.Exchange(Command("WSYS RESET")), Text("OK"));

    Json record = sim.Stop();
    ExpectNoViolations(record);
    const Json& files = record["program_files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["name"].AsString(), "PFILE:GAME.BAS");
    EXPECT_EQ(files[0]["second_line"].AsString(), "My game");
    EXPECT_EQ(files[0]["header_hex"].AsString().size(), 34u);
    EXPECT_EQ(files[0]["body_length"].AsInt(), 5000);
    EXPECT_TRUE(files[0]["checksum_verified"].AsBool());
    EXPECT_EQ(files[0]["chunks"].size(), 3u);
    EXPECT_EQ(files[0]["chunks"][2].AsInt(), 904);
    EXPECT_EQ(files[1]["reply"].AsString(), "SF");
}

TEST(JexDocking, GxBoxFileIsAnsweredThroughTheErrorQuery) {
    platform_test::ScopedTimeScale time;  // the organizer's calls and time-outs come sooner
    SimProcess sim({"--personality", "gx1"});
    DockingPc pc(sim.Device());
    ASSERT_TRUE(pc.Receive());
    // Neither the command nor the box file gets a direct reply; the organizer's answer comes only
    // through WSYS ERROR.
    ASSERT_TRUE(pc.Send(Command("WDAT SEND")));
    Bytes boxFile = Cat({Text("\"F\",\"S1:MEMO.BOX\"\r\n"),
                         Text("\"IT\","),
                         {0, 0, 0, 2, 0x0D, 0x0A},
                         Text("\"D\","),
                         {0, 0, 0, 3, 0x1A, 0x0D, 0x0A},
                         {0x1A}});
    ASSERT_TRUE(pc.Send(boxFile));
    ASSERT_TRUE(pc.Send(Command("WSYS ERROR")));
    EXPECT_EQ(pc.Receive(), Text("NG XPROT 00"));
    EXPECT_EQ(pc.Exchange(Command("WSYS RESET")), Text("OK"));
    Json record = sim.Stop();
    ExpectNoViolations(record);
    // The whole box file, trailing 0x1A included, counts as one payload.
    EXPECT_EQ(record["payloads"][0]["length"].AsInt(), static_cast<long long>(boxFile.size()));
}

// Blocks the organizer refuses or leaves without an ACK, and a damaged block of its own.
struct BlockFault {
    // Also becomes the suffix of the test name, through the generator at the end of the
    // instantiation.
    const char* name;
    std::vector<std::string> options;  // organizer-sim options besides the personality
    // Runs once the start block has been received, on the same organizer and port.
    void (*expect)(SimProcess& sim, DockingPc& pc);
    // Shown through SCOPED_TRACE, so any failure tells which behaviour was meant.
    const char* why;
};

// gtest prints the row's name in place of its raw bytes.
void PrintTo(const BlockFault& row, std::ostream* out) {
    *out << row.name;
}

class JexBlockFault : public ::testing::TestWithParam<BlockFault> {};

TEST_P(JexBlockFault, BlockFaultsAndViolations) {
    const BlockFault& row = GetParam();
    SCOPED_TRACE(row.why);
    platform_test::ScopedTimeScale time;  // the organizer's calls and time-outs come sooner
    // Every row runs as dm126; a row adds only its own options.
    std::vector<std::string> options{"--personality", "dm126"};
    options.insert(options.end(), row.options.begin(), row.options.end());
    SimProcess sim(options);
    DockingPc pc(sim.Device());
    ASSERT_TRUE(pc.Receive());
    row.expect(sim, pc);
}

INSTANTIATE_TEST_SUITE_P(
    JexDocking, JexBlockFault,
    ::testing::Values(BlockFault{"refused_blocks",
                                 {},
                                 [](SimProcess& sim, DockingPc& pc) {
                                     // Block 0xFFFF with a wrong checksum; the SYN answering the
                                     // next ENQ shows that no ACK came.
                                     EXPECT_TRUE(pc.SendRefusedBlock(Block(0xFFFF, Command("WSYS MEM"), false)));
                                     // A good checksum, but block 2 where a one-block message is
                                     // expected, so it is refused as a wrong number.
                                     EXPECT_TRUE(pc.SendRefusedBlock(Block(2, Command("WSYS"))));
                                     // The repeat with a good block is acknowledged and answered,
                                     // and only the two refusals appear, in that order.
                                     EXPECT_TRUE(pc.SendBlock(Block(0xFFFF, Command("WSYS MEM"))));
                                     EXPECT_EQ(pc.Receive(), Text("OK"));
                                     Json record = sim.Stop();
                                     EXPECT_EQ(Kinds(record["violations"]),
                                               (std::vector<std::string>{"bad-checksum", "wrong-block-number"}));
                                 },
                                 "a block with a wrong checksum or number is not acknowledged; the retry is"},
                      // The organizer keeps its own byte time-out (3 s, a tenth of it here): it also bounds how
                      // soon the test must acknowledge each block, and a shorter one would leave it less room.
                      BlockFault{"missing_ack_and_damaged_reply",
                                 {"--fault", "no-ack:1", "--fault", "bad-checksum:2"},
                                 [](SimProcess& sim, DockingPc& pc) {
                                     // no-ack:1 makes the organizer leave the first good block
                                     // without an ACK, so SendRefusedBlock sees the SYN first.
                                     EXPECT_TRUE(pc.SendRefusedBlock(Block(0xFFFF, Command("WSYS MEM"))));
                                     // The organizer takes this call as the repeat and
                                     // acknowledges it this time.
                                     EXPECT_TRUE(pc.SendBlock(Block(0xFFFF, Command("WSYS MEM"))));
                                     // The reply's first transmission is damaged; it comes again after the
                                     // missing ACK.
                                     auto enq = pc.ReadFrame();
                                     ASSERT_TRUE(enq && enq->control);
                                     pc.port().Write(Control(kSyn));
                                     auto damaged = pc.ReadFrame();
                                     // The damaged block is deliberately left without an ACK, so
                                     // the organizer sends it again and records
                                     // block-not-acknowledged.
                                     ASSERT_TRUE(damaged && !damaged->control);
                                     EXPECT_FALSE(damaged->checksumOk);
                                     EXPECT_EQ(pc.Receive(), Text("OK"));
                                     Json record = sim.Stop();
                                     ExpectNoViolations(record);
                                     EXPECT_EQ(Kinds(record["faults"]),
                                               (std::vector<std::string>{"no-ack", "bad-checksum",
                                                                         "block-not-acknowledged"}));
                                 },
                                 "a good block left without an ACK is sent again; a damaged reply comes again"}),
    [](const ::testing::TestParamInfo<BlockFault>& info) { return std::string(info.param.name); });

TEST(JexInfrared, GxFramingsFollowEachCommand) {
    // There is no time scale here: the infrared path keeps real time, and 300 ms sets how often
    // the start block is repeated.
    SimProcess sim({"--personality", "gx1", "--path", "infrared", "--announce-ms", "300"});
    RawPort port(sim.Device(), 9600, true);
    // The start block is length-ended; one frame shorter than 0x7E ends it.
    FramedReply start = ReadFramed(port, false);
    ASSERT_TRUE(start.complete);
    EXPECT_EQ(start.data, Text("JEX START"));

    port.Write(Command("WSYS RECEIVE JEX_ALL S1:"));
    FramedReply info = ReadFramed(port, false);
    EXPECT_EQ(info.data, Text("NT-403 Version 1.0"));
    ASSERT_EQ(info.frames.size(), 1u);
    // A reply that fits in one frame carries flag byte 0x00.
    EXPECT_EQ(info.frames[0].second, 0x00);

    // GX category boxes come flag-ended: a reader that stops at a short frame gets one byte.
    port.Write(Command("WDAT RECEIVE S1:ADDRCTG1.BOX"));
    FramedReply box = ReadFramed(port, true);
    ASSERT_TRUE(box.complete);
    // The first frame holds a single byte, which is why a length-ended reader would stop after one
    // byte.
    EXPECT_EQ(box.frames[0].first, 1);
    EXPECT_GT(box.frames.size(), 2u);
    Bytes written = AddCategory(box.data, "Friends");
    port.Write(Command("WDAT SEND"));
    // Nothing is read back after the box; the record checked at the end shows whether it arrived.
    port.Write(written);

    Bytes boxFile = Cat({Text("\"F\",\"S1:ADDRESS.BOX\"\r\n"),
                         Text("\"IT\","),
                         {0, 0, 0, 2, 0x0D, 0x0A},
                         Text("\"D\","),
                         {0, 0, 0, 4, 0x1A, 0x00, 0x0D, 0x0A},
                         {0x1A}});
    port.Write(Command("WDAT SEND"));
    port.Write(boxFile);
    port.Write(Command("WSYS ERROR"));
    FramedReply error = ReadFramed(port, true);
    EXPECT_EQ(error.data, Text("NG XPROT 00"));
    port.Write(Command("WSYS RESET"));
    FramedReply reset = ReadFramed(port, true);
    EXPECT_EQ(reset.data, Text("OK"));

    Json record = sim.Stop();
    ExpectNoViolations(record);
    EXPECT_EQ(record["category_boxes_received"][0]["entries"][3]["name"].AsString(), "Friends");
    EXPECT_EQ(record["payloads"][0]["length"].AsInt(), static_cast<long long>(boxFile.size()));
}

TEST(JexInfrared, DmMemoryDownloadAndLongLengthEndedReply) {
    // --memory ng sets the WSYS MEM reply; the long category list makes the box longer than one
    // full frame.
    SimProcess sim({"--personality", "dm208", "--path", "infrared", "--announce-ms", "300", "--memory", "ng",
                    "--categories", "Alpha,Beta,Gamma,Delta,Epsilon,Zeta,Eta,Theta,Iota,Kappa,Lambda,My,OTHERS"});
    RawPort port(sim.Device(), 9600, true);
    ASSERT_TRUE(ReadFramed(port, false).complete);
    port.Write(Command("WSYS MEM"));
    // Read here unframed: the MEM reply is two bare bytes.
    EXPECT_EQ(port.Read(2, 2000), Text("NG"));
    EXPECT_TRUE(port.ReadAll(100).empty());  // exactly two bytes, no end-of-file byte after them

    // DM boxes come length-ended: full frames of 0x7E, then a shorter one.
    port.Write(Command("WDAT RECEIVE S1:ACTCTG1.BOX"));
    FramedReply box = ReadFramed(port, false);
    ASSERT_TRUE(box.complete);
    EXPECT_GE(box.frames.size(), 2u);
    EXPECT_EQ(box.frames[0].first, 0x7E);

    Bytes payload = DataSection(700);
    port.Write(Command("WSYS DOWNLOAD"));
    port.Write(payload);
    // The download is answered with two bare bytes, while the reset reply that follows is framed.
    EXPECT_EQ(port.Read(2, 2000), Text("OK"));
    port.Write(Command("WSYS RESET"));
    EXPECT_EQ(ReadFramed(port, false).data, Text("OK"));

    Json record = sim.Stop();
    ExpectNoViolations(record);
    EXPECT_EQ(record["payloads"][0]["length"].AsInt(), 700);
}

}  // namespace

namespace {

// Faults on the infrared path count the replies to commands. The organizer keeps real time:
// the test, as the PC, must send its first command before the organizer repeats its start
// block, and shortened time would leave it a tenth of that.
struct InfraredFault {
    // Also becomes the suffix of the test name.
    const char* name;
    // Each row sets its own personality, since the suite passes only the path.
    std::vector<std::string> options;  // organizer-sim options besides the path
    // Runs after the first start block has been read; the organizer is left to the row to stop.
    void (*expect)(SimProcess& sim, RawPort& port);
    const char* why;
};

void PrintTo(const InfraredFault& row, std::ostream* out) {
    *out << row.name;
}

class JexInfraredFault : public ::testing::TestWithParam<InfraredFault> {};

// There is no ScopedTimeScale here, for the reason given above the struct.
TEST_P(JexInfraredFault, InjectedFaultsShowOnTheWire) {
    const InfraredFault& row = GetParam();
    SCOPED_TRACE(row.why);
    std::vector<std::string> options{"--path", "infrared"};
    options.insert(options.end(), row.options.begin(), row.options.end());
    SimProcess sim(options);
    RawPort port(sim.Device(), 9600, true);
    // Reading the start block first means the row's first command is not mixed up with it.
    ASSERT_TRUE(ReadFramed(port, false).complete);
    row.expect(sim, port);
}

INSTANTIATE_TEST_SUITE_P(
    JexInfrared, JexInfraredFault,
    ::testing::Values(
        InfraredFault{"garbage_and_drop_byte",
                      {"--personality", "gx2", "--fault", "garbage:1", "--fault", "drop-byte:2"},
                      [](SimProcess& sim, RawPort& port) {
                          port.Write(Command("WSYS RECEIVE JEX_ALL S1:"));
                          // garbage:1 puts exactly these seven bytes in front of the first reply;
                          // the framed reply follows unchanged.
                          EXPECT_EQ(port.Read(7, 2000), (Bytes{0xFF, 0x55, 0xAA, 0x13, 0x7F, 0x80, 0x33}));
                          EXPECT_TRUE(ReadFramed(port, false).complete);
                          port.Write(Command("WSYS RECEIVE JEX_ALL S1:"));
                          // The 300 ms wait keeps the short reply from holding the test for the
                          // full 3 s default; with a byte missing, the last frame never completes.
                          FramedReply cut = ReadFramed(port, false, 300);
                          EXPECT_FALSE(cut.complete);
                          Json record = sim.Stop();
                          EXPECT_EQ(Kinds(record["faults"]), (std::vector<std::string>{"garbage", "drop-byte"}));
                      },
                      "noise before the first reply, and the second reply a byte short"},
        InfraredFault{"silence",
                      {"--personality", "dm126", "--fault", "silence:1"},
                      [](SimProcess&, RawPort& port) {
                          port.Write(Command("WSYS MEM"));
                          EXPECT_EQ(port.Read(2, 2000), Text("OK"));
                          port.Write(Command("WSYS MEM"));
                          // silence:1 lets the first reply through and then stops answering.
                          EXPECT_TRUE(port.ReadAll(300).empty());
                      },
                      "after its first reply the organizer answers nothing"}),
    [](const ::testing::TestParamInfo<InfraredFault>& info) { return std::string(info.param.name); });

}  // namespace
