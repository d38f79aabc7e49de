// The JEX branch of a Load in this process, against organizer-sim: the DM download, program
// downloads, and every refusal with its message and reset.
#include <gtest/gtest.h>

#include <algorithm>

#include "jex/jex_load.hpp"
#include "platform/tempfiles.hpp"
#include "qdt/qdt_file.hpp"
#include "jex_test/box_files.hpp"
#include "jex_test/qdt_files.hpp"
#include "jex_test/sim_port.hpp"

namespace {

using namespace jex;
using jex_test::Lower;
using jex_test::SimPort;
using platform_test::HexText;

// Everything a Load leaves behind. In these tests, a result of 1 is a finished download, -1 a
// refusal and 0 a file that already exists on the organizer.
struct LoadOutcome {
    int result = 0;
    // Set by RunJexLoad through its pointer argument.
    bool sameFile = false;
    std::string payload;
    std::vector<std::string> commands;
    std::vector<std::string> messages;
    // The simulator's whole record after Stop. The fields below are taken from it.
    simkit::Json record;
};

// Runs one Load from start to end. It reads the QDT file, starts the simulator with the given
// options, path and script, and probes for JEX on the port. It then runs the JEX branch and stops
// the simulator. From the simulator's record it flattens the command texts and collects the shown
// messages. Each call fails the test if the record lists any protocol violation, but it still
// returns the outcome.
LoadOutcome Load(const std::vector<std::string>& options, int mode, const std::string& qdtPath,
                 const JexLoadRequest& request, const std::string& script = "") {
    qdt::CQdtFile file(qdtPath);
    EXPECT_TRUE(file.Read());
    SimPort s(options, mode, script);
    LoadOutcome out;
    EXPECT_TRUE(s.port.ProbeJex(1, mode, 5000, "Downloader"));
    out.result = RunJexLoad(s.port, file, s.shell.Ui(), request, &out.sameFile);
    // Read after RunJexLoad, so the test sees the file's payload as the Load left it.
    out.payload = std::string(file.Payload());
    // The record is complete only once the simulator has stopped, so commands are read after this
    // call.
    out.record = s.sim.Stop();
    EXPECT_EQ(out.record["violations"].size(), 0u);
    for (size_t i = 0; i < out.record["commands"].size(); ++i)
        out.commands.push_back(out.record["commands"][i]["text"].AsString());
    out.messages = s.Messages();
    return out;
}

// Each row on both paths, named "<path>_<row>".
template <typename Row>
std::vector<Row> OnBothPaths(const std::vector<Row>& rows) {
    std::vector<Row> out;
    // Docking rows come first, then infrared. Each row is copied by value, so the prefix and mode
    // never change the input list. For example, {"Dm208"} becomes "Docking_Dm208" and then
    // "Infrared_Dm208".
    for (int mode : {kDocking, kInfrared})
        for (Row row : rows) {
            row.name = (mode == kDocking ? "Docking_" : "Infrared_") + row.name;
            row.mode = mode;
            out.push_back(std::move(row));
        }
    return out;
}

// Name generator for gtest. Names must be unique within a suite, which the path prefix guarantees
// when the same row appears twice.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// The QDT files of a Load, in private folders.
class LoadFiles {
public:
    // Always writes memo.qdt, so a second call on the same LoadFiles overwrites the first file.
    std::string Memo(const std::string& category, size_t lines = 40) {
        std::string path = folder_.FilePath("memo.qdt");
        jex_test::WriteDataQdt(path, "Memo", category, jex_test::MemoSection(lines));
        return path;
    }
    std::string FilePath(const std::string& name) const { return folder_.FilePath(name); }
    // A program download with its files beside it, in a folder of its own.
    std::string Program(const std::string& image, const std::string& data, const std::string& further) {
        // Uses a folder separate from folder_, so the program's side files never sit next to other
        // QDT files.
        return jex_test::WriteProgramQdt(programs_.Path(), image, data, further);
    }

private:
    platform::PrivateTempFolder folder_;
    platform::PrivateTempFolder programs_;
};

// A DM model takes the data section in one download, at the new rate on the docking path.
struct DmRow {
    std::string name;
    // Passed to the simulator as the --personality value.
    const char* model;
    const char* why;
    // Overwritten by OnBothPaths.
    int mode = kDocking;
};

// gtest prints a parameter through PrintTo, so failure output shows only the row name.
void PrintTo(const DmRow& row, std::ostream* out) {
    *out << row.name;
}

class JexLoadDm : public ::testing::TestWithParam<DmRow> {
protected:
    LoadFiles files_;
};

TEST_P(JexLoadDm, DownloadSendsThePayloadAtTheNewRate) {
    const DmRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // A 2000-line memo, so the payload is large; the request is left empty.
    LoadOutcome out = Load({"--personality", row.model}, row.mode, files_.Memo("Business", 2000), {});
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.messages.empty());
    std::vector<std::string> expected = {"WSYS RECEIVE JEX_ALL S1:", "WSYS MEM"};
    // WSYS SET BAUD is expected only on docking; an infrared Load skips it.
    if (row.mode == kDocking) expected.push_back("WSYS SET BAUD");
    expected.insert(expected.end(), {"WDAT RECEIVE S1:MEMOCTG1.BOX", "WSYS DOWNLOAD", "WSYS RESET"});
    EXPECT_EQ(out.commands, expected);
    ASSERT_EQ(out.record["payloads"].size(), 1u);
    // Hex digits are compared in lower case, so the case the simulator uses does not matter.
    EXPECT_EQ(Lower(out.record["payloads"][0]["hex"].AsString()), Lower(HexText(out.payload)));
    // 2048 × 20 = 40960 bytes. A payload larger than this still arrives as the single payload
    // checked above.
    EXPECT_GT(out.payload.size(), 2048u * 20);
}

INSTANTIATE_TEST_SUITE_P(Rows, JexLoadDm,
                         ::testing::ValuesIn(OnBothPaths<DmRow>({
                             {"Dm208", "dm208", "a DM-208"},
                             {"Dm126", "dm126", "a DM-126: the other DM model takes the same download"},
                         })),
                         RowName<DmRow>);

// A Load that the model or the organizer refuses: one message that says why, nothing stored,
// and the reset where the model is one this program talks to.
enum class Sent { Program, UserFile, Memo };

struct RefusalRow {
    std::string name;
    std::vector<std::string> options;
    // Picks which QDT file File() writes, and which request flags the test sets.
    Sent file;
    // Only needs to appear somewhere in the single message; it need not be the whole text.
    const char* message;
    // Whether WSYS RESET is the last command the simulator recorded.
    bool reset;
    const char* why;
    int mode = kDocking;
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.name;
}

class JexLoadRefusal : public ::testing::TestWithParam<RefusalRow> {
protected:
    // Writes the QDT file for the row's kind. Sent::Memo breaks out of the switch and reaches the
    // memo written after it.
    std::string File(Sent file) {
        switch (file) {
            case Sent::Program:
                // Each ProgramBytes call here makes a 3-byte header (header length byte 2)
                // followed by a small body.
                return files_.Program(jex_test::ProgramBytes(2, 10, 'a'), jex_test::ProgramBytes(2, 10, 'b'),
                                      jex_test::ProgramBytes(2, 1, 'c'));
            case Sent::UserFile: {
                std::string userFile = files_.FilePath("user.qdt");
                jex_test::WriteDataQdt(userFile, "UserFile", "Work", jex_test::MemoSection(2, 'U'));
                return userFile;
            }
            case Sent::Memo:
                break;
        }
        return files_.Memo("Work");
    }
    LoadFiles files_;
};

TEST_P(JexLoadRefusal, SaysWhyAndResets) {
    const RefusalRow& row = GetParam();
    SCOPED_TRACE(row.why);
    JexLoadRequest request;
    // A memo row sets neither flag.
    request.programDownload = row.file == Sent::Program;
    request.userFile = row.file == Sent::UserFile;
    LoadOutcome out = Load(row.options, row.mode, File(row.file), request);
    EXPECT_EQ(out.result, -1);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_NE(out.messages[0].find(row.message), std::string::npos) << out.messages[0];
    // A refusal still recorded at least one command, so back() below is valid.
    ASSERT_FALSE(out.commands.empty());
    // Rows with reset false must end on some other command.
    EXPECT_EQ(out.commands.back() == "WSYS RESET", row.reset);
    EXPECT_EQ(out.record["payloads"].size(), 0u);
    // Nothing stored: no payload and no program file reached the simulator.
    EXPECT_EQ(out.record["program_files"].size(), 0u);
}

// Seven rows on both paths make fourteen tests. The three rows that set --system-info-kind expect
// no reset.
INSTANTIATE_TEST_SUITE_P(
    Rows, JexLoadRefusal,
    ::testing::ValuesIn(OnBothPaths<RefusalRow>({
        {"ProgramToDm", {"--personality", "dm208"}, Sent::Program, "This type of the data", true, "program to a DM"},
        {"ProgramToClassOne",
         {"--personality", "gx1"},
         Sent::Program,
         "This type of the data",
         true,
         "program to class 1"},
        {"UserFileToClassTwo",
         {"--personality", "gx2"},
         Sent::UserFile,
         "This type of the data",
         true,
         "user file to class 2"},
        {"MemoryNg",
         {"--personality", "dm126", "--memory", "ng"},
         Sent::Memo,
         "There is not enough available memory",
         true,
         "memory NG"},
        {"NotCompatible",
         {"--personality", "dm208", "--system-info-kind", "incompatible"},
         Sent::Memo,
         "not compatible",
         false,
         "not compatible"},
        {"NeedsSystemUpdate",
         {"--personality", "dm126", "--system-info-kind", "needs-update"},
         Sent::Memo,
         "A System update is required.",
         false,
         "needs a system update"},
        {"UnknownModel",
         {"--personality", "gx1", "--system-info-kind", "incompatible"},
         Sent::Memo,
         "not compatible",
         false,
         "unknown model"},
    })),
    RowName<RefusalRow>);

// The parameter is the path mode, kDocking or kInfrared.
class JexLoad : public ::testing::TestWithParam<int> {};

TEST_P(JexLoad, ProgramDownloadToClassTwo) {
    platform::PrivateTempFolder programs;
    // A header length byte of 16 with a body of 3 × 2048 = 6144 bytes, which makes exactly three
    // chunks for the first file. The third file has header length byte 0 and 5 body bytes.
    const std::string program =
        jex_test::WriteProgramQdt(programs.Path(), jex_test::ProgramBytes(16, 3 * 2048, 'a'),
                                  jex_test::ProgramBytes(2, 700, 'b'), jex_test::ProgramBytes(0, 5, 'c'));
    LoadOutcome out = Load({"--personality", "gx2"}, GetParam(), program, {true, false, "", ""});
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.messages.empty());
    ASSERT_EQ(out.record["program_files"].size(), 3u);
    EXPECT_EQ(out.record["program_files"][0]["chunks"].size(), 3u);
    EXPECT_EQ(out.commands.back(), "WSYS RESET");

    LoadOutcome same =
        Load({"--personality", "gx2", "--same-file=GAME.BAS"}, GetParam(), program, {true, false, "", ""});
    // A file that already exists returns 0, not -1, and sets sameFile.
    EXPECT_EQ(same.result, 0);
    EXPECT_TRUE(same.sameFile);
    ASSERT_EQ(same.messages.size(), 1u);
    EXPECT_NE(same.messages[0].find("Same file exists!"), std::string::npos);
    int resets = 0;
    // Counts the resets so that a second reset after the clash would fail the test.
    for (const std::string& c : same.commands) resets += c == "WSYS RESET" ? 1 : 0;
    EXPECT_EQ(resets, 1);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, JexLoad, ::testing::Values(kDocking, kInfrared),
                         [](const auto& info) { return info.param == kDocking ? "Docking" : "Infrared"; });

// GX data goes through the box converter; the one reset ends the Load whether or not the
// conversion worked.
struct ConverterRow {
    std::string name;
    // True uses the real converter next to the program. False uses a script that exits with status
    // 1.
    bool converts;
    const char* why;
    int mode = kDocking;
};

void PrintTo(const ConverterRow& row, std::ostream* out) {
    *out << row.name;
}

class JexLoadGxData : public ::testing::TestWithParam<ConverterRow> {
protected:
    LoadFiles files_;
};

TEST_P(JexLoadGxData, GoesThroughTheConverter) {
    const ConverterRow& row = GetParam();
    SCOPED_TRACE(row.why);
    const std::string contacts = files_.FilePath("contacts.qdt");
    jex_test::WriteDataQdt(contacts, "Contacts", "Work", jex_test::MemoSection(3, 'A'));
    JexLoadRequest request;
    request.repacker =
        row.converts ? jex::RepackerBesideProgram() : jex_test::WriteScript(files_.FilePath("failing"), "exit 1");
    // The GX model with the categories the simulator already holds; the comment at the payload
    // check explains where "Work" goes.
    LoadOutcome out = Load({"--personality", "gx1", "--categories", "Business,~"}, row.mode, contacts, request);
    EXPECT_EQ(out.result, row.converts ? 1 : -1);
    // The one reset: the box file's own exchange ends with it, or the Load sends it.
    EXPECT_EQ(std::count(out.commands.begin(), out.commands.end(), "WSYS RESET"), 1);
    EXPECT_EQ(out.commands.back(), "WSYS RESET");
    if (row.converts) {
        EXPECT_TRUE(out.messages.empty());
        ASSERT_EQ(out.record["payloads"].size(), 1u);
        // "Work" went into the free slot 1: category number 2.
        qdt::CQdtFile file(contacts);
        ASSERT_TRUE(file.Read());
        // The expected box comes from the file's data section with its blank flag set, converted
        // with category number 2.
        EXPECT_EQ(Lower(out.record["payloads"][0]["hex"].AsString()),
                  Lower(HexText(jex_test::BoxOf(jex_test::WithBlankFlag(std::string(file.DataBuffer())), 2))));
    } else {
        ASSERT_EQ(out.messages.size(), 1u);
        // The text is matched exactly as the code spells it.
        EXPECT_NE(out.messages[0].find("Data convertion error."), std::string::npos);
        EXPECT_EQ(out.record["payloads"].size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, JexLoadGxData,
                         ::testing::ValuesIn(OnBothPaths<ConverterRow>({
                             {"Converted", true, "the box file is sent"},
                             {"ConverterFails", false, "a failed conversion sends nothing"},
                         })),
                         RowName<ConverterRow>);

}  // namespace
