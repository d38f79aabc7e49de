// The Load command against the simulated organizer's faults, path by path. Each row runs porter
// with two Loads in one run (the second shows that the first gave the port and the link state
// back) and checks the messages of both, the time taken against the waits the fault meets,
// that the port is released, that no temporary file is left and that the organizer holds whole
// records only.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "jex_test/box_files.hpp"
#include "jex_test/qdt_files.hpp"
#include "qdt/qdt_file.hpp"
#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::kComplete;
using e2e::kComPortError;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;
using e2e::Upper;
using platform_test::HexText;

const std::string kOutOfMemory = "Downloader: The Organizer ran out of available memory during the download.";
const std::string kNoOrganizer = "Downloader: Could not connect to the Organizer.";
const std::string kPortGone = "Downloader: COM1 is not available !";

enum class Path { Rv, DmDocking, DmInfrared, GxDataDocking, GxDataInfrared, GxProgramDocking, GxProgramInfrared };

struct Row {
    const char* name;  // the test's name
    Path path;
    std::string fault;                  // organizer-sim --fault, empty for none
    std::vector<std::string> messages;  // each message box of both Loads, by its start
    int budgetMs;                       // the waits the fault meets, with room for the exchanges
    const char* why;
    std::vector<std::string> organizer = {};  // further organizer-sim options
    std::string expectedViolation = {};       // a kind the organizer may record, with the reason in `why`
};

// Memo records for the RV organizer: title and text of each.
constexpr int kRvRecords = 6;
constexpr size_t kDmLines = 20;

std::string RvMemoSection() {
    std::string section =
        "Velta Download Data V1.0\r\n\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n"
        "\"T\",\"a\",\"b\",\"c\"\r\n";
    for (int i = 0; i < kRvRecords; ++i)
        section += "\"D\",\" \",\"T" + std::to_string(i) + "\",\"text " + std::to_string(i) + "\"\r\n";
    return section;
}

// The DM organizer receives the data section with the application line's flag blanked.
std::string DmPayloadHex() {
    std::string data = jex_test::MemoSection(kDmLines) + "\x1A";
    data[data.find("\"C\"") + 9] = ' ';
    return HexText(data);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether the port was given back: no exclusive mode left on the terminal and no lock held.
// A Load that left the port open, or closed it without releasing its exclusive mode, fails here.
// Only for an organizer that is still on the line: a hung-up line has no terminal left to look
// at.
void ExpectPortReleased(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << device << ": " << std::strerror(errno);
    int exclusive = 0;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the port was left in exclusive mode";
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the port is still locked";
    close(fd);
}

// What porter left in the temporary folder; the organizer's own folder (its record) is not
// porter's.
std::vector<std::string> LeftInTemp(const std::string& folder, const std::string& organizerRecord) {
    const std::filesystem::path organizerFolder = std::filesystem::path(organizerRecord).parent_path();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path() != organizerFolder) left.push_back(entry.path().filename());
    return left;
}

// RV: every stored record is a whole one of the file, in runs that each start at its first
// record (one run per Load).
void ExpectWholeRvRecords(const simkit::Json& record) {
    int next = 0;
    for (const simkit::Json& stored : record["records"].Items()) {
        const simkit::Json& fields = stored["fields"];
        ASSERT_EQ(fields.size(), 3u);
        if (fields[1]["hex"].AsString() == HexText("T0")) next = 0;
        EXPECT_EQ(stored["app"].AsString(), "0x0300");
        EXPECT_EQ(fields[1]["hex"].AsString(), HexText("T" + std::to_string(next)));
        EXPECT_EQ(fields[2]["hex"].AsString(), HexText("text " + std::to_string(next)));
        ++next;
    }
}

// JEX data: every payload the organizer took is the whole data section.
void ExpectWholePayloads(const simkit::Json& record) {
    for (const simkit::Json& payload : record["payloads"].Items())
        EXPECT_EQ(Upper(payload["hex"].AsString()), DmPayloadHex());
}

// GX data: every box the organizer took is the whole box the converter makes of the file's
// data section (a memo has no category on a GX).
void ExpectWholeBoxes(const simkit::Json& record, const std::string& qdt) {
    qdt::CQdtFile file(qdt);
    ASSERT_TRUE(file.Read()) << qdt;
    const std::string box = HexText(jex_test::BoxOf(jex_test::WithBlankFlag(std::string(file.DataBuffer())), 0));
    for (const simkit::Json& payload : record["payloads"].Items()) EXPECT_EQ(Upper(payload["hex"].AsString()), box);
}

// Programs: every file whose body arrived complete passed its checksum.
void ExpectWholeProgramFiles(const simkit::Json& record) {
    for (const simkit::Json& file : record["program_files"].Items()) {
        long long received = 0;
        for (const simkit::Json& chunk : file["chunks"].Items()) received += chunk.AsInt();
        EXPECT_LE(received, file["body_length"].AsInt()) << file["name"].AsString();
        if (received == file["body_length"].AsInt()) {
            EXPECT_TRUE(file["checksum_verified"].AsBool()) << file["name"].AsString();
        }
    }
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class LoadFaultMatrix : public testing::TestWithParam<Row> {
protected:
    std::string QdtFile(Path path) {
        std::string file = session.Scratch("data.qdt");
        switch (path) {
            case Path::Rv:
                jex_test::WriteDataQdt(file, "MEMO", "Business", RvMemoSection());
                return file;
            case Path::DmDocking:
            case Path::DmInfrared:
            case Path::GxDataDocking:
            case Path::GxDataInfrared:
                jex_test::WriteDataQdt(file, "Memo", "Business", jex_test::MemoSection(kDmLines));
                return file;
            case Path::GxProgramDocking:
            case Path::GxProgramInfrared:
                return jex_test::WriteProgramQdt(session.ScratchFolder(), jex_test::ProgramBytes(16, 3000, 'a'),
                                                 jex_test::ProgramBytes(3, 100, 'b'),
                                                 jex_test::ProgramBytes(1, 10, 'c'));
        }
        return file;
    }

    // Shortened time on both ends of the line: the faults' waits shrink with it.
    platform_test::ScopedTimeScale time{GetParam().path == Path::Rv ? platform_test::kRvLinkTestTimeScale
                                                                    : platform_test::kTestTimeScale};
    Session session;
};

TEST_P(LoadFaultMatrix, EndsWithItsMessagesAndLeavesNothingBehind) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.why);
    const bool rv = row.path == Path::Rv;
    const bool infrared =
        row.path == Path::DmInfrared || row.path == Path::GxDataInfrared || row.path == Path::GxProgramInfrared;
    const bool dm = row.path == Path::DmDocking || row.path == Path::DmInfrared;
    const bool gxData = row.path == Path::GxDataDocking || row.path == Path::GxDataInfrared;
    const char* personality = rv ? "rv" : dm ? "dm208" : gxData ? "gx1" : "gx2";
    // A link left without its closing command lapses; the organizer then announces itself again
    // for the second Load. The lapse must not come while the PC still waits within its
    // time-outs (RV 4.5 s; a withheld docking ACK 10 s).
    std::vector<std::string> options{"--personality", personality, "--session-idle-ms", rv ? "6000" : "30000"};
    if (!rv) options.insert(options.end(), {"--path", infrared ? "infrared" : "docking"});
    if (!row.fault.empty()) options.insert(options.end(), {"--fault", row.fault});
    options.insert(options.end(), row.organizer.begin(), row.organizer.end());
    simkit::SimProcess organizer(options);
    session.SetPort(1, organizer.Device());
    // The saved link type is tried first; the other probe then ends quickly.
    session.WriteSettings(std::string("[Commport]\nPort=1\nMode=") + (infrared ? "1" : "0") +
                          "\n[TypeIdentify]\nType=" + (rv ? "2" : "1") + "\nRVTimeout=" + (rv ? "10000" : "1000") +
                          "\nJeXTimeout=" + (rv ? "1000" : "10000") +
                          // The faults are aimed at the records by packet count; the snapshot's
                          // backup before the first put would take those packets.
                          "\n[Load]\nSnapshot=0\n");
    const std::string file = QdtFile(row.path);

    const auto started = std::chrono::steady_clock::now();
    ProgramRun run = session.Start(Program("porter"), {file}, "form load\nform load\n");
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> shown = Lines(run.errors);
    ASSERT_EQ(shown.size(), row.messages.size()) << run.errors;
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].rfind(row.messages[i], 0), 0u) << "message " << i + 1 << ": " << shown[i];
    EXPECT_LT(tookMs, time.RealMs(row.budgetMs)) << "a wait went past its time-out";
    const bool hungUp = row.fault.rfind("hangup", 0) == 0;
    if (!hungUp) ExpectPortReleased(organizer.Device());
    EXPECT_EQ(LeftInTemp(session.TempFolder(), organizer.RecordPath()), std::vector<std::string>{})
        << "a temporary file was left";

    if (hungUp) {
        EXPECT_EQ(organizer.WaitExit(10000), 0);
    }
    const simkit::Json record = hungUp ? organizer.Record() : organizer.Stop();
    std::vector<std::string> violations;
    for (const simkit::Json& violation : record["violations"].Items())
        if (violation["kind"].AsString() != row.expectedViolation)
            violations.push_back(violation["kind"].AsString() + ": " + violation["detail"].AsString());
    EXPECT_EQ(violations, std::vector<std::string>{})
        << "the PC answered the fault with something the organizer refused";
    if (rv)
        ExpectWholeRvRecords(record);
    else if (dm)
        ExpectWholePayloads(record);
    else if (gxData)
        ExpectWholeBoxes(record, file);
    else
        ExpectWholeProgramFiles(record);
}

// Event numbers count as organizer-sim counts them (see sim/README.md, "Faults").
// RV packets: 1 the connection's first packet, 2 the system information, then per record the
// put command's reply and the record's reply (3 and 4 for the first record), 15 the reply to
// closing the link; the second Load's packets follow.
const Row kRows[] = {
    {"Rv_NoFault", Path::Rv, "", {kComplete, kComplete}, 20000, "the reference: both Loads complete"},
    {"Rv_BusySystemInformation",
     Path::Rv,
     "busy:2",
     {kComplete, kComplete},
     20000,
     "a busy reply is waited out: the organizer calls for the handshake and sends the real reply"},
    {"Rv_BusyRecordReply",
     Path::Rv,
     "busy:4",
     {kComplete, kComplete},
     20000,
     "busy in the middle of a record's exchange: the record is not sent twice"},
    {"Rv_BusyClosingTheLink",
     Path::Rv,
     "busy:15",
     {kComplete, kComplete},
     20000,
     "busy on the last command still completes"},
    {"Rv_BadChecksumFirstPacket",
     Path::Rv,
     "bad-checksum:1",
     {kComPortError, kComplete},
     30000,
     "a damaged first packet fails the connection wait; the link lapses and the second Load loads"},
    {"Rv_BadChecksumRecordReply",
     Path::Rv,
     "bad-checksum:4",
     {kComPortError, kComplete},
     30000,
     "a damaged reply to the first record: the organizer keeps that whole record, the Load fails"},
    {"Rv_DropByteSystemInformation",
     Path::Rv,
     "drop-byte:2",
     {kComPortError, kComplete},
     30000,
     "a reply cut short ends at the reply deadlines (4.5 s)"},
    {"Rv_DropByteRecordReplyWhileTheLinkLapses",
     Path::Rv,
     "drop-byte:4",
     {kComPortError, kComplete},
     30000,
     "the organizer's announcement completes the cut reply, and the handshake that follows reads "
     "its tail ahead: those bytes must not open the second Load's first packet (it waited 120 s)",
     {"--session-idle-ms", "1000"}},
    {"Rv_GarbageBeforeSystemInformation",
     Path::Rv,
     "garbage:2",
     {kComPortError, kComplete},
     30000,
     "noise before a reply fails the exchange at once"},
    {"Rv_GarbageBeforeRecordReply",
     Path::Rv,
     "garbage:4",
     {kComPortError, kComplete},
     30000,
     "noise before a record's reply: that record is held whole, the Load fails"},
    {"Rv_SilenceAfterPutCommand",
     Path::Rv,
     "silence:3",
     {kComPortError, kNoOrganizer},
     30000,
     "the record's reply never comes: the reply deadlines (4.5 s), then no organizer for the second "
     "Load (10 s RV probe, 1 s JEX probe)"},
    {"Rv_SilenceAtTheNextHandshake",
     Path::Rv,
     "silence:2",
     {kComPortError, kNoOrganizer},
     55000,
     "the next command's handshake is never answered: the active handshake gives up after 30 s"},
    {"Rv_HangUpMidTransfer",
     Path::Rv,
     "hangup:4",
     {kComPortError, kPortGone},
     20000,
     "the line goes away: one message, and the second Load finds no port"},
    {"Rv_MemoryFullAtTheThirdRecord",
     Path::Rv,
     "refuse-record:3",
     {kOutOfMemory, kOutOfMemory},
     30000,
     "memory full: the two records before stay, every later put is refused"},

    // Docking blocks from the organizer: 1 start block, 2 system information, 3 memory answer,
    // 4 rate answer, 5 category box, 6 download answer, 7 reset answer. From the PC (no-ack):
    // 1 system information request, 2 memory, 3 rate, 4 category request, 5 download command,
    // 6 the data section, 7 reset.
    {"DmDocking_NoFault", Path::DmDocking, "", {kComplete, kComplete}, 40000, "the reference"},
    {"DmDocking_BadChecksumSystemInformation",
     Path::DmDocking,
     "bad-checksum:2",
     {kComplete, kComplete},
     40000,
     "a damaged block is not acknowledged; the organizer offers it again"},
    {"DmDocking_BadChecksumResetAnswer",
     Path::DmDocking,
     "bad-checksum:7",
     {kComplete, kComplete},
     40000,
     "the reset's answer offered again"},
    {"DmDocking_DropByteSystemInformation",
     Path::DmDocking,
     "drop-byte:2",
     {kComplete, kComplete},
     40000,
     "a block cut short is offered again"},
    {"DmDocking_GarbageBeforeCategoryBox",
     Path::DmDocking,
     "garbage:5",
     {kComplete, kComplete},
     40000,
     "noise before a block is skipped"},
    {"DmDocking_NoAckForTheDataSection",
     Path::DmDocking,
     "no-ack:6",
     {kComplete, kComplete},
     50000,
     "the data block is sent again after the 10 s ACK wait; the organizer keeps it once"},
    {"DmDocking_SilenceAfterTheSystemInformation",
     Path::DmDocking,
     "silence:2",
     {kComPortError, kComPortError, kNoOrganizer},
     150000,
     "the memory query and then the reset each fail at their 60 s time-out (the blocks' six-minute "
     "window no longer outlasts a command's time-out); the second Load finds no organizer. The "
     "organizer still answers calls: the last call it answered gets no block once the time-out has passed",
     {},
     "unexpected-frame"},
    {"DmDocking_HangUpAfterTheMemoryAnswer",
     Path::DmDocking,
     "hangup:3",
     {kComPortError, kPortGone},
     30000,
     "the line goes away: one message, nothing more can be sent"},

    // Infrared replies from the organizer (the start block not counted): 1 system information,
    // 2 memory answer, 3 category box, 4 download answer, 5 reset answer. The checksum fault
    // has nothing to damage there; a cut or missing reply is awaited for a command's 60 s (the
    // download answer six minutes), which the silence row of the docking path stands for.
    {"DmInfrared_NoFault", Path::DmInfrared, "", {kComplete, kComplete}, 30000, "the reference"},
    {"DmInfrared_BadChecksumHasNothingToDamage",
     Path::DmInfrared,
     "bad-checksum:2",
     {kComplete, kComplete},
     30000,
     "infrared replies carry no checksum"},
    {"DmInfrared_GarbageBeforeTheDownloadAnswer",
     Path::DmInfrared,
     "garbage:4",
     {kComPortError, kComPortError, kComplete},
     40000,
     "the answer read is not OK: the download fails with its message and the reset, reading the "
     "rest of the noise, adds its own; the organizer holds the whole section"},
    {"DmInfrared_HangUpAfterTheSystemInformation",
     Path::DmInfrared,
     "hangup:2",
     {kComPortError, kPortGone},
     20000,
     "the line goes away: one message"},

    // Data to a GX organizer through the box converter (docking: 1 start block, 2 system
    // information, 3 memory answer, 4 the download answer, 5 reset answer; infrared counts the
    // same replies without the start block; from the PC: 5 the box). A later answer cut short
    // is left out, as on the DM path: both peers then call with ENQ and the outcome rests on
    // timing.
    {"GxDataDocking_NoFault", Path::GxDataDocking, "", {kComplete, kComplete}, 40000, "the reference"},
    {"GxDataDocking_BadChecksumSystemInformation",
     Path::GxDataDocking,
     "bad-checksum:2",
     {kComplete, kComplete},
     40000,
     "a damaged block is offered again"},
    {"GxDataDocking_GarbageBeforeTheResetAnswer",
     Path::GxDataDocking,
     "garbage:5",
     {kComplete, kComplete},
     40000,
     "noise before a block is skipped"},
    {"GxDataDocking_NoAckForTheBox",
     Path::GxDataDocking,
     "no-ack:5",
     {kComplete, kComplete},
     50000,
     "the box's block is sent again after the 10 s ACK wait; the organizer keeps it once"},
    {"GxDataDocking_HangUpAfterTheMemoryAnswer",
     Path::GxDataDocking,
     "hangup:3",
     {kComPortError, kPortGone},
     30000,
     "the line goes away before the box: one message, no box"},
    {"GxDataInfrared_NoFault", Path::GxDataInfrared, "", {kComplete, kComplete}, 30000, "the reference"},
    {"GxDataInfrared_GarbageBeforeTheDownloadAnswer",
     Path::GxDataInfrared,
     "garbage:3",
     {kComPortError, kComplete},
     40000,
     "the download answer read is not OK"},
    {"GxDataInfrared_HangUpAfterTheSystemInformation",
     Path::GxDataInfrared,
     "hangup:2",
     {kComPortError, kPortGone},
     20000,
     "the line goes away: one message"},

    // Program files to a GX organizer with program support (docking: 1 start block, 2 system
    // information, 3 the answer to "WBAS SEND", then one answer per file message and chunk; from
    // the PC: 1 system information request, 2 "WBAS SEND", 3 the first file message, 4 its
    // first chunk, ...).
    {"GxProgramDocking_NoFault", Path::GxProgramDocking, "", {kComplete, kComplete}, 40000, "the reference"},
    {"GxProgramDocking_BadChecksumFileAnswer",
     Path::GxProgramDocking,
     "bad-checksum:4",
     {kComplete, kComplete},
     40000,
     "the damaged answer to a file message is offered again"},
    {"GxProgramDocking_GarbageBeforeWbasAnswer",
     Path::GxProgramDocking,
     "garbage:3",
     {kComplete, kComplete},
     40000,
     "noise before a block is skipped"},
    {"GxProgramDocking_NoAckForAChunk",
     Path::GxProgramDocking,
     "no-ack:4",
     {kComplete, kComplete},
     50000,
     "a chunk sent again after the 10 s ACK wait is taken once: every file arrives whole"},
    {"GxProgramDocking_HangUpAfterTheFirstFile",
     Path::GxProgramDocking,
     "hangup:4",
     {kComPortError, kPortGone},
     20000,
     "the line goes away in the middle of the files: one message; the files that arrived are whole"},
    {"GxProgramInfrared_NoFault", Path::GxProgramInfrared, "", {kComplete, kComplete}, 30000, "the reference"},
    {"GxProgramInfrared_GarbageBeforeTheWbasAnswer",
     Path::GxProgramInfrared,
     "garbage:2",
     {kComPortError, kComplete},
     40000,
     "the answer to \"WBAS SEND\" read through the noise is not OK: a failed exchange, no file is "
     "sent and the organizer, still waiting for the first file, notes it incomplete",
     {},
     "incomplete-payload"},
    {"GxProgramInfrared_HangUpAfterTheWbasAnswer",
     Path::GxProgramInfrared,
     "hangup:2",
     {kComPortError, kPortGone},
     20000,
     "the line goes away before the files: one message"},
};

INSTANTIATE_TEST_SUITE_P(Paths, LoadFaultMatrix, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
