// Loading JEX organizers end to end: porter --load identifies the simulated organizer on COM1
// (docking station or infrared) and loads the file over the JEX commands; what reached the
// organizer is read from its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jex_test/qdt_files.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::HasLine;
using e2e::kComplete;
using e2e::kComPortError;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;
using e2e::Upper;
using platform_test::HexText;

// Each message is matched at the start of porter's error text, or as the whole of it when a
// newline is added; a refusal must be the only line.
const char kNotSupported[] = "Downloader: This type of the data is not supported by your Organizer.";
const char kNotEnoughMemory[] = "Downloader: There is not enough available memory on the Organizer.";
const char kNotCompatible[] = "Downloader: This utility program is not compatible with your Organizer.";
const char kSystemUpdate[] = "Downloader: A System update is required.";
const char kSameFile[] = "Downloader: Same file exists!";
// Thirteen names and not one marked with "~", so the organizer has no free slot: a category the
// file names that is not here must go through the chooser.
const char kFullBox[] = "Business,Personal,Family,Home,Work,School,Club,Sport,Music,Travel,Books,Games,OTHERS";

// One Load's results, taken after porter has ended and the simulator has stopped: the run, the
// organizer's record and its commands in the order they came.
struct JexRun {
    ProgramRun run;
    simkit::Json record;
    std::vector<std::string> commands;
    // Upper-cased so the comparison with HexText does not depend on the case the record uses; an
    // empty string when the organizer took no payload.
    std::string Payload() const {
        return record["payloads"].size() ? Upper(record["payloads"][0]["hex"].AsString()) : "";
    }
};

// Each test gets its own session and, for its whole life, shortened time; Load starts a fresh
// simulator per call, so one test can run several Loads.
class JexLoad : public testing::Test {
protected:
    // porter --load FILE against a JEX organizer; mode 0 docking, 1 infrared.
    JexRun Load(const std::string& file, std::vector<std::string> organizer, int mode = 0,
                const std::string& script = "", const std::string& settings = "") {
        // The simulator's path must match the Mode written below; any mode other than 1 is
        // docking.
        organizer.insert(organizer.end(), {"--path", mode == 1 ? "infrared" : "docking"});
        simkit::SimProcess sim(organizer);
        // The simulator's device is made port 1, the port the settings name.
        session.SetPort(1, sim.Device());
        // By default the saved link type is 1, so JEX is tried first; a caller's settings replace
        // that whole section, as RvFirstThenJex does to make RV the first probe.
        session.WriteSettings("[Commport]\nPort=1\nMode=" + std::to_string(mode) + "\n" +
                              (settings.empty() ? "[TypeIdentify]\nType=1\n" : settings));
        JexRun out;
        // The script gives porter its answers to the chooser or the progress window; empty means
        // no answers.
        out.run = session.Start(Program("porter"), {"--load", file}, script);
        // Stopped only after porter has returned, so the record holds every command and payload of
        // the run.
        out.record = sim.Stop();
        // Kept in order: tests check the last command, which after a Load that reached the
        // organizer is "WSYS RESET".
        for (const simkit::Json& c : out.record["commands"].Items()) out.commands.push_back(c["text"].AsString());
        return out;
    }
    // The counter gives each call its own file name, so two memos in one test do not overwrite
    // each other.
    std::string Memo(const std::string& category, size_t lines = 50, char letter = 'M',
                     const std::string& type = "Memo") {
        std::string path = session.Scratch("data" + std::to_string(++files_) + ".qdt");
        jex_test::WriteDataQdt(path, type, category, jex_test::MemoSection(lines, letter));
        return path;
    }
    // The data section as the organizer should receive it: the application line's flag blank.
    static std::string SentSection(size_t lines, const std::string& category = "") {
        // The section ends with 0x1A as the organizer receives it.
        std::string data = jex_test::MemoSection(lines) + "\x1A";
        // The flag is the ninth character after the opening quote of "C": in "C","M","X" the quote
        // is at 0, C at 1, M at 5 and the flag X at 9. MemoSection must contain that line.
        data[data.find("\"C\"") + 9] = ' ';
        if (!category.empty()) {
            // Every empty category column gets the name; the search resumes where the replaced
            // text begins, which no longer matches. With an empty name the text would match again
            // and the loop would never end, hence the check.
            for (size_t at = data.find("\"D\",\"\""); at != std::string::npos; at = data.find("\"D\",\"\"", at))
                data.replace(at, 6, "\"D\",\"" + category + "\"");
        }
        return data;
    }
    // Read after the run, to see what porter saved, such as the link type it found.
    std::string Settings() { return platform_test::ReadAll(session.SettingsFile()); }

    // The organizer and porter run on shortened time: the waits keep their proportions.
    platform_test::ScopedTimeScale time;
    Session session;
    int files_ = 0;
};

// The two JEX paths, named for ctest.
enum class JexPath { Docking = 0, Infrared = 1 };

// Gives ctest readable names for the path rows.
void PrintTo(JexPath path, std::ostream* out) {
    *out << (path == JexPath::Docking ? "Docking" : "Infrared");
}

std::string PathName(const testing::TestParamInfo<JexPath>& info) {
    return testing::PrintToString(info.param);
}

class JexLoadOnEachPath : public JexLoad, public testing::WithParamInterface<JexPath> {
protected:
    // The path as the 0 or 1 that Load and the settings take.
    int Mode() const { return static_cast<int>(GetParam()); }
};

// One DM row: the simulator's personality and the path it is reached over.
struct DmModel {
    const char* name;
    const char* personality;
    JexPath path;
};

void PrintTo(const DmModel& model, std::ostream* out) {
    *out << model.name;
}

class JexLoadDmModels : public JexLoad, public testing::WithParamInterface<DmModel> {};

// 3000 lines make a payload long enough to need many blocks, and it must still arrive byte for
// byte.
TEST_P(JexLoadDmModels, LoadsThePayloadByteForByte) {
    const DmModel& model = GetParam();
    const int mode = static_cast<int>(model.path);
    JexRun out = Load(Memo("Business", 3000), {"--personality", model.personality}, mode);
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    EXPECT_EQ(out.run.errors, std::string(kComplete) + "\n");
    EXPECT_EQ(out.record["violations"].size(), 0u);
    EXPECT_EQ(out.Payload(), HexText(SentSection(3000))) << "byte for byte";
    EXPECT_EQ(out.commands.back(), "WSYS RESET");
    // Only the docking station asks for a new rate; over infrared "WSYS SET BAUD" never appears.
    const bool rateChanged = HasLine(out.commands, "WSYS SET BAUD");
    EXPECT_EQ(rateChanged, mode == 0) << "the rate changes over the docking station only";
    if (mode == 0) {
        EXPECT_EQ(out.record["rate_requested"].AsInt(), 38400);
        // The last line rate the simulator saw is the requested 38400, so the transfer ran at the
        // new rate.
        EXPECT_EQ(out.record["line_rates_seen"][out.record["line_rates_seen"].size() - 1].AsInt(), 38400);
    }
    EXPECT_TRUE(HasLine(out.run.transcript, "porter progress-percent value=100"));
    // The JEX link that worked stays saved as the type to try first.
    EXPECT_NE(Settings().find("Type=1\n"), std::string::npos) << Settings();
}

const DmModel kDmModels[] = {
    {"Dm208Docking", "dm208", JexPath::Docking},
    {"Dm208Infrared", "dm208", JexPath::Infrared},
    {"Dm126Docking", "dm126", JexPath::Docking},
    {"Dm126Infrared", "dm126", JexPath::Infrared},
};

INSTANTIATE_TEST_SUITE_P(BothModelsBothPaths, JexLoadDmModels, testing::ValuesIn(kDmModels),
                         [](const testing::TestParamInfo<DmModel>& info) { return std::string(info.param.name); });

TEST_F(JexLoad, CategoryCreatedInAFreeSlot) {
    // The first "~" entry is the box's second one, and the test expects "Work" there; the other
    // entries keep their places.
    JexRun out = Load(Memo("Work", 5), {"--personality", "dm208", "--categories", "Business,~Old,~,OTHERS"});
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    // Exactly one box comes back to the organizer: the one with the new category.
    ASSERT_EQ(out.record["category_boxes_received"].size(), 1u);
    const simkit::Json& box = out.record["category_boxes_received"][0];
    EXPECT_EQ(box["entries"][1]["name"].AsString(), "Work");
    EXPECT_EQ(box["problems"].size(), 0u);
    // SentSection(5) leaves the columns as MemoSection wrote them: the new category touches only
    // the box.
    EXPECT_EQ(out.Payload(), HexText(SentSection(5))) << "the data lines keep their category";
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

TEST_P(JexLoadOnEachPath, FullBoxAnsweredThroughTheChooser) {
    // No free slot, so porter asks, and the script answers with an existing name; no box is sent
    // back since nothing was created.
    JexRun out = Load(Memo("Work2", 5), {"--personality", "dm126", "--categories", kFullBox}, Mode(),
                      "porter: category ok Home\n");
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    EXPECT_TRUE(HasLine(out.run.transcript, "selected=12"));
    // The chosen name goes into every data line's column as hex text, the form
    // CatchAllCategoryChosenIsWrittenAsOthers builds with HexText.
    EXPECT_EQ(out.Payload(), HexText(SentSection(5, "486F6D65"))) << "every data line's category column";
    EXPECT_EQ(out.record["category_boxes_received"].size(), 0u);
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

TEST_F(JexLoad, CatchAllCategoryChosenIsWrittenAsOthers) {
    JexRun chosen =
        Load(Memo("Work2", 4), {"--personality", "dm208", "--categories", kFullBox}, 0, "porter: category ok MISC.\n");
    EXPECT_EQ(chosen.run.exitCode, 0) << chosen.run.errors;
    // The catch-all chosen in the chooser reaches the data lines under the box's own name for it.
    EXPECT_EQ(chosen.Payload(), HexText(SentSection(4, HexText("OTHERS")))) << "MISC. is written as OTHERS";
}

TEST_F(JexLoad, CatchAllCategoryNamedInTheFileNeedsNoQuestion) {
    JexRun named = Load(Memo("MISC.", 4), {"--personality", "dm208", "--categories", kFullBox});
    EXPECT_EQ(named.run.exitCode, 0) << named.run.errors;
    // A file already naming the catch-all goes straight through, and its lines stay as written.
    EXPECT_FALSE(HasLine(named.run.transcript, "category-open")) << "no question for the catch-all";
    EXPECT_EQ(named.Payload(), HexText(SentSection(4)));
}

TEST_F(JexLoad, ChooserCancelledStopsWithoutAMessage) {
    JexRun out =
        Load(Memo("Work2", 4), {"--personality", "dm208", "--categories", kFullBox}, 0, "porter: category cancel\n");
    // A cancelled chooser fails the Load without a message or payload, and the organizer is still
    // reset.
    EXPECT_EQ(out.run.exitCode, 1);
    EXPECT_EQ(out.run.errors, "");
    EXPECT_EQ(out.record["payloads"].size(), 0u);
    EXPECT_EQ(out.commands.back(), "WSYS RESET");
}

// Three parts for the program file; the first is exactly two 2048-byte lengths long, so its chunk
// count is known.
std::string GameProgram(const std::string& folder) {
    return jex_test::WriteProgramQdt(folder, jex_test::ProgramBytes(16, 2 * 2048, 'a'),
                                     jex_test::ProgramBytes(3, 2500, 'b'), jex_test::ProgramBytes(1, 10, 'c'));
}

TEST_P(JexLoadOnEachPath, ProgramDownloadToClassTwo) {
    JexRun out = Load(GameProgram(session.ScratchFolder()), {"--personality", "gx2"}, Mode());
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    EXPECT_EQ(out.run.errors, std::string(kComplete) + "\n");
    const simkit::Json& files = out.record["program_files"];
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["name"].AsString(), "PFILE:GAME.BAS");
    EXPECT_EQ(files[0]["body_length"].AsInt(), 2 * 2048) << "the whole image of this test's own file";
    // 4096 bytes in 2048-byte chunks make two, with no empty third chunk.
    EXPECT_EQ(files[0]["chunks"].size(), 2u) << "a body of exactly 2 x 2048 bytes";
    EXPECT_EQ(files[1]["name"].AsString(), "DFILE:levels.dat");
    EXPECT_EQ(files[2]["name"].AsString(), "NFILE:readme.txt");
    for (const simkit::Json& f : files.Items()) EXPECT_TRUE(f["checksum_verified"].AsBool());
    EXPECT_EQ(out.commands.back(), "WSYS RESET");
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

TEST_F(JexLoad, ProgramTheOrganizerAlreadyHasSaysSameFile) {
    // The simulator reports levels.dat as present, and the Load stops with that message alone.
    JexRun same = Load(GameProgram(session.ScratchFolder()), {"--personality", "gx2", "--same-file=levels.dat"});
    EXPECT_EQ(same.run.exitCode, 1);
    EXPECT_EQ(same.run.errors, std::string(kSameFile) + "\n") << "only Same file exists!";
    EXPECT_EQ(same.commands.back(), "WSYS RESET");
}

// What the refused Load sends: a program, a user file or a memo.
enum class Sent { Program, UserFile, Memo };

// One refused Load: what is sent, to which simulator options, the message it must start with and
// whether the last command is the reset.
struct Refusal {
    const char* name;
    const char* why;
    Sent sent;
    std::vector<std::string> organizer;
    const char* message;
    bool reset;
};

void PrintTo(const Refusal& row, std::ostream* out) {
    *out << row.name;
}

class JexLoadRefusals : public JexLoad, public testing::WithParamInterface<Refusal> {
protected:
    // A program of small parts, a memo typed as a user file, or a plain 50-line memo; the return
    // after the switch covers the memo case.
    std::string File(Sent sent) {
        switch (sent) {
            case Sent::Program:
                return jex_test::WriteProgramQdt(session.ScratchFolder(), jex_test::ProgramBytes(2, 10, 'a'),
                                                 jex_test::ProgramBytes(2, 10, 'b'), jex_test::ProgramBytes(2, 1, 'c'));
            case Sent::UserFile:
                return Memo("Work", 3, 'U', "USERFILE");
            case Sent::Memo:
                break;
        }
        return Memo("Work");
    }
};

TEST_P(JexLoadRefusals, SayWhyInOneMessage) {
    const Refusal& row = GetParam();
    SCOPED_TRACE(row.why);
    JexRun out = Load(File(row.sent), row.organizer);
    EXPECT_EQ(out.run.exitCode, 1);
    // The error text must start with the row's message, and the newline count allows one line.
    EXPECT_EQ(out.run.errors.rfind(row.message, 0), 0u) << out.run.errors;
    EXPECT_EQ(std::count(out.run.errors.begin(), out.run.errors.end(), '\n'), 1) << "one message";
    ASSERT_FALSE(out.commands.empty());
    EXPECT_EQ(out.commands.back() == "WSYS RESET", row.reset);
    EXPECT_EQ(out.record["payloads"].size(), 0u);
    EXPECT_EQ(out.record["violations"].size(), 0u);
    // A refusal leaves the saved link type as it was.
    EXPECT_NE(Settings().find("Type=1\n"), std::string::npos) << "nothing changed";
}

// The compatibility and system-update refusals end without the reset; the others send it.
const Refusal kRefusals[] = {
    {"ProgramToDm", "program to a DM model", Sent::Program, {"--personality", "dm208"}, kNotSupported, true},
    {"ProgramToGxWithoutPrograms",
     "program to a GX without programs",
     Sent::Program,
     {"--personality", "gx1"},
     kNotSupported,
     true},
    {"UserFileToGxWithPrograms",
     "user file to a GX with programs",
     Sent::UserFile,
     {"--personality", "gx2"},
     kNotSupported,
     true},
    {"MemoryNg", "memory NG", Sent::Memo, {"--personality", "dm208", "--memory", "ng"}, kNotEnoughMemory, true},
    {"NotCompatible",
     "not compatible",
     Sent::Memo,
     {"--personality", "dm126", "--system-info-kind", "incompatible"},
     kNotCompatible,
     false},
    {"NeedsSystemUpdate",
     "needs a system update",
     Sent::Memo,
     {"--personality", "dm208", "--system-info-kind", "needs-update"},
     kSystemUpdate,
     false},
};

INSTANTIATE_TEST_SUITE_P(Refusals, JexLoadRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(JexLoad, CancelDuringTheBlockExchange) {
    // The script cancels from the progress window partway through the 3000-line section, so the
    // organizer never holds a whole payload.
    JexRun out = Load(Memo("Business", 3000), {"--personality", "dm208"}, 0, "porter: progress cancel at=20\n");
    EXPECT_EQ(out.run.exitCode, 1);
    EXPECT_EQ(out.run.errors, "") << "a Cancel is not reported";
    EXPECT_TRUE(HasLine(out.run.transcript, "progress-cancel"));
    EXPECT_EQ(out.record["payloads"].size(), 0u) << "the payload never completed";
}

// A fault from which the Load recovers, with the reason the count points at that block.
struct RecoveredFault {
    const char* name;
    const char* fault;
    const char* why;
};

void PrintTo(const RecoveredFault& row, std::ostream* out) {
    *out << row.name;
}

class JexLoadRecoveredFaults : public JexLoad, public testing::WithParamInterface<RecoveredFault> {};

TEST_P(JexLoadRecoveredFaults, LoadCompletesWithTheWholePayload) {
    const RecoveredFault& row = GetParam();
    SCOPED_TRACE(row.why);
    // The port waits 10 s for an ACK that a no-ack fault withholds: the session must outlast it.
    JexRun out =
        Load(Memo("Business", 200), {"--personality", "dm208", "--fault", row.fault, "--session-idle-ms", "30000"});
    // Recovery must be invisible: success, only the completion message and the whole section once.
    EXPECT_EQ(out.run.exitCode, 0);
    EXPECT_EQ(out.run.errors, std::string(kComplete) + "\n");
    EXPECT_EQ(out.Payload(), HexText(SentSection(200)));
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

// Counted over the organizer's blocks (start block 1, system information 2, memory 3) and the
// PC's blocks (the fourth is "WDAT RECEIVE").
const RecoveredFault kRecoveredFaults[] = {
    {"NoAckForTheCategoryRequest", "no-ack:4", "the PC sends the block again after the ACK wait"},
    {"BadChecksumMemoryAnswer", "bad-checksum:3", "a damaged block is not acknowledged and comes again"},
    {"DropByteSystemInformation", "drop-byte:2",
     "the byte dropped is the checksum's high byte; the memory answer \"OK\" would not do, as its checksum's "
     "high byte is 0x00 like the byte that opens the organizer's next frame"},
    {"GarbageBeforeMemoryAnswer", "garbage:3", "noise before a block is skipped"},
};

// One test per fault, named by the row.
INSTANTIATE_TEST_SUITE_P(Faults, JexLoadRecoveredFaults, testing::ValuesIn(kRecoveredFaults),
                         [](const testing::TestParamInfo<RecoveredFault>& info) {
                             return std::string(info.param.name);
                         });

// Built here rather than through Load: after a hang-up the simulator ends by itself, and its exit
// is awaited instead of stopping it.
TEST_P(JexLoadOnEachPath, HangUpMidTransfer) {
    const int mode = Mode();
    simkit::SimProcess sim({"--personality", "dm208", "--fault", "hangup:3", "--path", mode ? "infrared" : "docking"});
    session.SetPort(1, sim.Device());
    session.WriteSettings("[Commport]\nPort=1\nMode=" + std::to_string(mode) + "\n[TypeIdentify]\nType=1\n");
    ProgramRun run = session.Start(Program("porter"), {"--load", Memo("Business", 200)});
    // The simulator exits with status 0 within ten seconds after the hang-up.
    EXPECT_EQ(sim.WaitExit(10000), 0);
    EXPECT_EQ(run.exitCode, 1);
    // With the line gone no reset can be sent, so there is no second message.
    EXPECT_EQ(run.errors, std::string(kComPortError) + "\n") << "one message: nothing more can be sent";
}

TEST_F(JexLoad, SilentInfraredOrganizer) {
    // Over infrared a command's reply is awaited 60 s. The memory query meets the silence, and
    // the reset that follows it adds its own message.
    JexRun out = Load(Memo("Business", 5), {"--personality", "dm208", "--fault", "silence:1"}, 1);
    // Both the failed query and the reset that follows report, giving two identical lines.
    EXPECT_EQ(out.run.exitCode, 1);
    EXPECT_EQ(out.run.errors, std::string(kComPortError) + "\n" + kComPortError + "\n");
}

TEST_F(JexLoad, RvFirstThenJex) {
    JexRun out =
        Load(Memo("Business", 5), {"--personality", "dm208"}, 0, "", "[TypeIdentify]\nType=2\nRVTimeout=1000\n");
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    // The working type replaces the saved RV type.
    EXPECT_NE(Settings().find("Type=1\n"), std::string::npos) << "the link found is saved: " << Settings();
}

// Every JexLoadOnEachPath test runs over docking and infrared, named by PathName.
INSTANTIATE_TEST_SUITE_P(BothPaths, JexLoadOnEachPath, testing::Values(JexPath::Docking, JexPath::Infrared), PathName);

}  // namespace
