// Session recordings played back: a Load recorded against the simulated organizer, then run
// again against organizer-sim --replay of its recording, ends the same way; the unlock code
// never reaches the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jex_test/qdt_files.hpp"
#include "ksc.h"
#include "platform/session_recording.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::kComplete;
using e2e::kComPortError;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;

// The Load's two memory messages, compared like kComplete and kComPortError: each must be the
// start of the recorded run's error text.
const std::string kOutOfMemory = "Downloader: The Organizer ran out of available memory during the download.";
const std::string kNotEnoughMemory = "Downloader: There is not enough available memory on the Organizer.";

// One recorded Load; name becomes the test's name and why is shown through SCOPED_TRACE when a
// check fails. The two flags are positional, so a row that sets infrared must also spell out
// hangsUp.
struct Row {
    const char* name;
    std::vector<std::string> organizer;  // organizer-sim options of the recorded session
    std::string message;                 // the start of the Load's message
    const char* why;
    bool hangsUp = false;   // the organizer ends the session by hanging up
    bool infrared = false;  // the JEX link over infrared (Mode=1)
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Reads the value after the first option, which must be "--personality" with a value; every row in
// kRows starts that way, and a shorter organizer list would index past its end.
bool IsRv(const Row& row) {
    return row.organizer[1] == "rv";
}

// Builds a MEMO data section with one header block and then records "D" lines titled T0, T1, …;
// RvMemoSection(2) gives titles T0 and T1 with texts "text 0" and "text 1".
std::string RvMemoSection(int records) {
    std::string section =
        "Velta Download Data V1.0\r\n\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
        "\"T\",\"a\",\"b\",\"c\"\r\n";
    for (int i = 0; i < records; ++i)
        section += "\"D\",\" \",\"T" + std::to_string(i) + "\",\"text " + std::to_string(i) + "\"\r\n";
    return section;
}

// The replay's first difference from the recording, empty when there was none.
std::string DifferenceText(const simkit::Json& record) {
    const simkit::Json& difference = record["replay"]["first_difference"];
    if (difference.IsNull()) return {};
    return "line " + std::to_string(difference["line"].AsInt()) + ": expected " + difference["expected"].AsString() +
           ", received " + difference["received"].AsString();
}

class RecordedLoad : public testing::TestWithParam<Row> {
protected:
    // Members are built in declaration order, so the time scale is in force before the session
    // exists and outlives it. RV rows get the RV link scale and the JEX rows the general one.
    platform_test::ScopedTimeScale time{IsRv(GetParam()) ? platform_test::kRvLinkTestTimeScale
                                                         : platform_test::kTestTimeScale};
    Session session;
};

TEST_P(RecordedLoad, ReplaysToTheSameEnd) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.why);
    const bool rv = IsRv(row);
    // Faults counted in packets aim at the records' step, which the snapshot's backup would
    // otherwise take; the clean row keeps the snapshot, so its backup is replayed too.
    const bool aimedAtRecords =
        rv && std::find(row.organizer.begin(), row.organizer.end(), "--fault") != row.organizer.end();
    // For the silence row this writes Mode=0, Type=2, RVTimeout=10000, JeXTimeout=1000 and a
    // [Load] section with Snapshot=0. For DmInfrared_Clean it writes Mode=1, Type=1,
    // RVTimeout=1000, JeXTimeout=10000 and no [Load] section.
    session.WriteSettings(std::string("[Commport]\nPort=1\nMode=") + (row.infrared ? "1" : "0") +
                          "\n[TypeIdentify]\nType=" + (rv ? "2" : "1") + "\nRVTimeout=" + (rv ? "10000" : "1000") +
                          "\nJeXTimeout=" + (rv ? "1000" : "10000") + "\n" +
                          (aimedAtRecords ? "[Load]\nSnapshot=0\n" : ""));
    const std::string file = session.Scratch("data.qdt");
    // RV rows load six records and JEX rows twenty, each through its own section builder and item
    // name.
    if (rv)
        jex_test::WriteDataQdt(file, "MEMO", "Business", RvMemoSection(6));
    else
        jex_test::WriteDataQdt(file, "Memo", "Business", jex_test::MemoSection(20));
    const std::string recording = session.Scratch("session.txt");

    ProgramRun recorded;
    {
        // The recording organizer lives only inside this block, so it is stopped and gone before
        // the replay takes port 1.
        simkit::SimProcess organizer(row.organizer);
        session.SetPort(1, organizer.Device());
        recorded = session.Start(Program("porter"), {"--record", recording, "--load", file});
        organizer.Stop();
    }
    // rfind with position 0 only matches at the start, so this asserts the errors begin with the
    // row's message; anything after it may vary.
    ASSERT_EQ(recorded.errors.rfind(row.message, 0), 0u) << recorded.errors;

    simkit::SimProcess replay({"--replay", recording});
    session.SetPort(1, replay.Device());
    const ProgramRun replayed = session.Start(Program("porter"), {"--load", file});
    // The replay must reproduce the recorded run exactly: the same error text and the same exit
    // code, not just the same message prefix.
    EXPECT_EQ(replayed.errors, recorded.errors);
    EXPECT_EQ(replayed.exitCode, recorded.exitCode);
    // Only the hang-up row expects the replay process to exit by itself within 10000, so its
    // record is read with Record() instead of ending it with Stop().
    if (row.hangsUp) {
        EXPECT_EQ(replay.WaitExit(10000), 0) << "the replay hangs up where the organizer did, and ends";
    }
    const simkit::Json record = row.hangsUp ? replay.Record() : replay.Stop();
    EXPECT_EQ(DifferenceText(record), "");
    // finished is false when the replay still waits on a recorded line; waiting_at_line then names
    // it.
    EXPECT_TRUE(record["replay"]["finished"].AsBool())
        << "stopped at line " << record["replay"]["waiting_at_line"].AsInt();
}

// Rows cover a clean RV Load, three RV faults (refused record, silence, hang-up) and three dm208
// Loads on the docking and infrared paths, including a refused memory check.
const Row kRows[] = {
    {"Rv_Clean", {"--personality", "rv"}, kComplete, "the reference: every record is put again and acknowledged"},
    {"Rv_MemoryFullAtTheThirdRecord",
     {"--personality", "rv", "--fault", "refuse-record:3"},
     kOutOfMemory,
     "a refused record: the replayed organizer refuses it again, and the Load says memory full"},
    {"Rv_SilenceAfterThePutCommand",
     {"--personality", "rv", "--fault", "silence:3"},
     kComPortError,
     "an organizer that fell silent: the replay sends nothing either, and the reply deadlines end the Load"},
    {"Rv_HangUpMidTransfer",
     {"--personality", "rv", "--fault", "hangup:4"},
     kComPortError,
     "the line went away: the replay hangs up at the same point, and the Load fails as it did",
     true},
    {"DmDocking_Clean",
     {"--personality", "dm208", "--path", "docking"},
     kComplete,
     "the JEX path: blocks, their acknowledgements and the rate change replay as recorded"},
    {"DmInfrared_Clean",
     {"--personality", "dm208", "--path", "infrared"},
     kComplete,
     "the infrared framing: any byte starts the link, replies without checksums",
     false,
     true},
    {"DmDocking_MemoryRefused",
     {"--personality", "dm208", "--path", "docking", "--memory", "ng"},
     kNotEnoughMemory,
     "a JEX organizer that refuses the memory check: the same message again"},
};

// Test names come from Row::name, so each name must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RecordedLoad, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Records a clean two-record Load, then replays it against a Load whose first record title is
// changed, and checks that the replay reports where the PC's bytes first left the recording.
TEST(SessionReplay, NamesTheFirstByteThePcSentOtherwise) {
    platform_test::ScopedTimeScale time(platform_test::kRvLinkTestTimeScale);
    Session session;
    session.WriteSettings("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\nRVTimeout=10000\nJeXTimeout=1000\n");
    const std::string recording = session.Scratch("session.txt");
    const std::string first = session.Scratch("first.qdt");
    jex_test::WriteDataQdt(first, "MEMO", "Business", RvMemoSection(2));
    {
        simkit::SimProcess organizer({"--personality", "rv"});
        session.SetPort(1, organizer.Device());
        ASSERT_EQ(session.Start(Program("porter"), {"--record", recording, "--load", first}).exitCode, 0);
        organizer.Stop();
    }
    // The same Load with a record whose title differs: the first packet of that record differs.
    const std::string other = session.Scratch("other.qdt");
    std::string section = RvMemoSection(2);
    // Replaces the four characters "T0" with its quotes, so only the first record's title changes
    // from T0 to X0.
    section.replace(section.find("\"T0\""), 4, "\"X0\"");
    jex_test::WriteDataQdt(other, "MEMO", "Business", section);
    simkit::SimProcess replay({"--replay", recording});
    session.SetPort(1, replay.Device());
    const ProgramRun run = session.Start(Program("porter"), {"--load", other});
    // After the difference the replayed organizer answers nothing, so the Load must fail.
    EXPECT_NE(run.exitCode, 0) << "the replayed organizer answers nothing after the difference";
    const simkit::Json record = replay.Stop();
    const simkit::Json& difference = record["replay"]["first_difference"];
    ASSERT_FALSE(difference.IsNull());
    // The received bytes are hex text ending at the first byte that differs; 58 is the hex code of
    // the ASCII X.
    EXPECT_EQ(difference["received"].AsString().substr(difference["received"].AsString().size() - 2), "58")
        << "the received bytes end at the first one that differs (X)";
    EXPECT_GT(difference["line"].AsInt(), 0);
    EXPECT_FALSE(record["replay"]["finished"].AsBool());
}

// One program that can record; arguments may hold the placeholders RECORDING and QDT, and recorder
// is the name the recording's second line must carry.
struct ProgramRow {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;  // RECORDING and QDT stand for the test's files
    const char* recorder;                // the program the header names
    const char* why;
};

void PrintTo(const ProgramRow& row, std::ostream* out) {
    *out << row.name;
}

// Every program runs against an RV organizer under the RV link time scale, with the same settings.
class EveryRecordingProgram : public testing::TestWithParam<ProgramRow> {
protected:
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    Session session;
};

TEST_P(EveryRecordingProgram, WritesTheSessionWithItsHeader) {
    const ProgramRow& row = GetParam();
    SCOPED_TRACE(row.why);
    session.WriteSettings("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\nRVTimeout=10000\nJeXTimeout=1000\n");
    const std::string recording = session.Scratch("session.txt");
    const std::string qdt = session.Scratch("data.qdt");
    jex_test::WriteDataQdt(qdt, "MEMO", "Business", RvMemoSection(2));
    std::vector<std::string> arguments;
    for (const std::string& argument : row.arguments)
        arguments.push_back(argument == "RECORDING" ? recording : argument == "QDT" ? qdt : argument);
    simkit::SimProcess organizer({"--personality", "rv"});
    session.SetPort(1, organizer.Device());
    const ProgramRun run = session.Start(Program(row.program), arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    organizer.Stop();
    const std::vector<std::string> lines = platform_test::ReadLines(recording);
    // At least three lines are needed: the header's second line plus the exchange. The checks look
    // for the PC's answer, the organizer's first packet and a closing last line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], std::string("program ") + row.recorder);
    EXPECT_TRUE(e2e::HasLine(lines, " > 00 16")) << "the PC's answer to the organizer's call";
    EXPECT_TRUE(e2e::HasLine(lines, " < 01 f1 00")) << "the organizer's first packet";
    EXPECT_NE(lines.back().find(" close"), std::string::npos) << lines.back();
}

// Download names porter in the header because the front end passes --record on to the downloader
// it starts; Rvtool records under its own name.
const ProgramRow kPrograms[] = {
    {"Porter", "porter", {"--record", "RECORDING", "--load", "QDT"}, "porter", "the downloader itself"},
    {"Download",
     "download",
     {"--load", "--record", "RECORDING", std::string(SAMPLES_DIR) + "/vcard/gammu-v21-02.vcf"},
     "porter",
     "the front end hands the option to the downloader it starts"},
    {"Rvtool", "rvtool", {"--record", "RECORDING", "info"}, "rvtool", "the RV tool through the public interface"},
};

INSTANTIATE_TEST_SUITE_P(Programs, EveryRecordingProgram, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<ProgramRow>& info) { return std::string(info.param.name); });

// The unlock command through the public interface, as any client sends it.
uint32_t Unlock(const std::string& code) {
    // Returns 0 when the port does not open or no connection arrives within 60000; otherwise it
    // returns KSCUnlockTerm's result, and the connection is closed before the port.
    KSCHANDLE handle = KSCOpenPort("COM1:baud=19200 parity=N d=8 s=1 f=0");
    if (handle == nullptr) return 0;
    // The first field carries the struct size constant; the rest of the struct starts empty.
    KSCCONNECTINFO connection{KSC_CONNECTINFO_SIZE, 2048, {}};
    uint32_t unlocked = 0;
    if (KSCWaitConnection(handle, 60000, &connection) == 1) {
        unlocked = KSCUnlockTerm(handle, code.data(), static_cast<uint32_t>(code.size()));
        KSCCloseConnection(handle, 0, nullptr);
    }
    KSCClosePort(handle);
    return unlocked;
}

// The code as the packet carries it: each byte's halves swapped.
std::string SwappedHex(const std::string& code) {
    // SwappedHex("K") gives "b4 ": K is 0x4B, and the low digit b is written first.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : code) {
        const auto byte = static_cast<uint8_t>(c);
        hex += std::string(1, kDigits[byte & 0x0F]) + kDigits[byte >> 4] + " ";
    }
    return hex;
}

TEST(SessionRecording, MasksTheUnlockCodeAndTheReplayStillUnlocks) {
    platform_test::ScopedTimeScale time(platform_test::kRvLinkTestTimeScale);
    Session session;
    // The organizer is started with the same code, so a correct unlock returns 1 both live and on
    // replay.
    const std::string code = "KEY4711";
    const std::string recording = session.Scratch("unlock.txt");
    {
        // The recording variable is held unset for this block, so the recording comes from the
        // explicit StartSessionRecording call below.
        platform_test::ScopedEnv variable(platform::kRecordingVariable, std::nullopt);
        simkit::SimProcess organizer({"--personality", "rv", "--unlock-code", code});
        session.SetPort(1, organizer.Device());
        std::string error;
        ASSERT_TRUE(platform::StartSessionRecording(recording, {"test", "1", {}}, &error)) << error;
        EXPECT_EQ(Unlock(code), 1u) << "the organizer takes the code";
        organizer.Stop();
    }
    const std::string text = platform_test::ReadAll(recording);
    // The unlock packet must appear with its code bytes written as asterisks.
    EXPECT_NE(text.find("01 00 03 07 00 ** ** ** ** ** ** ** ** **"), std::string::npos) << text;
    // The first 14 characters cover four whole bytes plus the fifth's two digits; for KEY4711 that
    // is "b4 54 95 43 73", which must not appear anywhere in the recording.
    EXPECT_EQ(text.find(SwappedHex(code).substr(0, 14)), std::string::npos) << "the code as sent:\n" << text;
    EXPECT_EQ(text.find(code), std::string::npos);

    // The replay is built from the masked recording, yet the same unlock must still succeed with
    // no difference reported.
    simkit::SimProcess replay({"--replay", recording});
    session.SetPort(1, replay.Device());
    EXPECT_EQ(Unlock(code), 1u) << "the replayed organizer answers as the recorded one did";
    const simkit::Json record = replay.Stop();
    EXPECT_EQ(DifferenceText(record), "");
}

}  // namespace
