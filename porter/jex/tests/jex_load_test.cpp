// The JEX branch of a Load in this process, against organizer-sim: the DM download, program
// downloads, and every refusal with its message and reset.
#include <gtest/gtest.h>

#include <algorithm>

#include "jex/jex_load.hpp"
#include "platform/tempfiles.hpp"
#include "qdt/qdt_file.hpp"
#include "box_files.hpp"
#include "qdt_files.hpp"
#include "sim_port.hpp"

namespace {

using namespace jex;
using jex_test::Lower;
using jex_test::SimPort;
using platform_test::HexText;

struct LoadOutcome {
    int result = 0;
    bool sameFile = false;
    std::string payload;
    std::vector<std::string> commands;
    std::vector<std::string> messages;
    simkit::Json record;
};

LoadOutcome Load(const std::vector<std::string>& options, int mode, const std::string& qdtPath,
                 const JexLoadRequest& request, const std::string& script = "") {
    CQdtFile file(qdtPath);
    EXPECT_TRUE(file.Read());
    SimPort s(options, mode, script);
    LoadOutcome out;
    EXPECT_TRUE(s.port.ProbeJex(1, mode, 5000, "Downloader"));
    out.result = RunJexLoad(s.port, file, s.shell.Ui(), request, &out.sameFile);
    out.payload = std::string(file.Payload());
    out.record = s.sim.Stop();
    EXPECT_EQ(out.record["violations"].size(), 0u);
    for (size_t i = 0; i < out.record["commands"].size(); ++i)
        out.commands.push_back(out.record["commands"][i]["text"].AsString());
    out.messages = s.Messages();
    return out;
}

class JexLoad : public ::testing::TestWithParam<int> {
protected:
    std::string MemoQdt(const std::string& category, size_t lines = 40) {
        std::string path = folder_.FilePath("memo.qdt");
        jex_test::WriteDataQdt(path, "Memo", category, jex_test::MemoSection(lines));
        return path;
    }
    platform::PrivateTempFolder folder_;
};

TEST_P(JexLoad, DmDownloadSendsThePayloadAtTheNewRate) {
    for (const char* model : {"dm208", "dm126"}) {
        SCOPED_TRACE(model);
        LoadOutcome out = Load({"--personality", model}, GetParam(), MemoQdt("Business", 2000), {});
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(out.messages.empty());
        std::vector<std::string> expected = {"WSYS RECEIVE JEX_ALL S1:", "WSYS MEM"};
        if (GetParam() == kDocking) expected.push_back("WSYS SET BAUD");
        expected.insert(expected.end(), {"WDAT RECEIVE S1:MEMOCTG1.BOX", "WSYS DOWNLOAD", "WSYS RESET"});
        EXPECT_EQ(out.commands, expected);
        ASSERT_EQ(out.record["payloads"].size(), 1u);
        EXPECT_EQ(Lower(out.record["payloads"][0]["hex"].AsString()), Lower(HexText(out.payload)));
        EXPECT_GT(out.payload.size(), 2048u * 20);
    }
}

TEST_P(JexLoad, RefusalsSayWhyAndReset) {
    platform::PrivateTempFolder programs;
    const std::string program =
        jex_test::WriteProgramQdt(programs.Path(), jex_test::ProgramBytes(2, 10, 'a'),
                                  jex_test::ProgramBytes(2, 10, 'b'), jex_test::ProgramBytes(2, 1, 'c'));
    const std::string userFile = folder_.FilePath("user.qdt");
    jex_test::WriteDataQdt(userFile, "UserFile", "Work", jex_test::MemoSection(2, 'U'));
    struct Case {
        std::vector<std::string> options;
        std::string qdt;
        JexLoadRequest request;
        std::string message;
        bool reset;
        const char* why;
    } cases[] = {
        {{"--personality", "dm208"}, program, {true, false, "", ""}, "This type of the data", true, "program to a DM"},
        {{"--personality", "gx1"}, program, {true, false, "", ""}, "This type of the data", true, "program to class 1"},
        {{"--personality", "gx2"},
         userFile,
         {false, true, "", ""},
         "This type of the data",
         true,
         "user file to class 2"},
        {{"--personality", "dm126", "--memory", "ng"},
         MemoQdt("Work"),
         {},
         "There is not enough available memory",
         true,
         "memory NG"},
        {{"--personality", "dm208", "--system-info-kind", "incompatible"},
         MemoQdt("Work"),
         {},
         "not compatible",
         false,
         "not compatible"},
        {{"--personality", "dm126", "--system-info-kind", "needs-update"},
         MemoQdt("Work"),
         {},
         "A System update is required.",
         false,
         "needs a system update"},
        {{"--personality", "gx1", "--system-info-kind", "incompatible"},
         MemoQdt("Work"),
         {},
         "not compatible",
         false,
         "unknown model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LoadOutcome out = Load(c.options, GetParam(), c.qdt, c.request);
        EXPECT_EQ(out.result, -1);
        ASSERT_EQ(out.messages.size(), 1u);
        EXPECT_NE(out.messages[0].find(c.message), std::string::npos) << out.messages[0];
        ASSERT_FALSE(out.commands.empty());
        EXPECT_EQ(out.commands.back() == "WSYS RESET", c.reset);
        EXPECT_EQ(out.record["payloads"].size(), 0u);
        EXPECT_EQ(out.record["program_files"].size(), 0u);
    }
}

TEST_P(JexLoad, ProgramDownloadToClassTwo) {
    platform::PrivateTempFolder programs;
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
    EXPECT_EQ(same.result, 0);
    EXPECT_TRUE(same.sameFile);
    ASSERT_EQ(same.messages.size(), 1u);
    EXPECT_NE(same.messages[0].find("Same file exists!"), std::string::npos);
    int resets = 0;
    for (const std::string& c : same.commands) resets += c == "WSYS RESET" ? 1 : 0;
    EXPECT_EQ(resets, 1);
}

TEST_P(JexLoad, GxDataGoesThroughTheConverter) {
    const std::string contacts = folder_.FilePath("contacts.qdt");
    jex_test::WriteDataQdt(contacts, "Contacts", "Work", jex_test::MemoSection(3, 'A'));
    const std::string failing = jex_test::WriteScript(folder_.FilePath("failing"), "exit 1");
    struct Case {
        std::string repacker;
        int result;
        const char* why;
    } cases[] = {
        {jex::RepackerBesideProgram(), 1, "the box file is sent"},
        {failing, -1, "a failed conversion sends nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        JexLoadRequest request;
        request.repacker = c.repacker;
        LoadOutcome out = Load({"--personality", "gx1", "--categories", "Business,~"}, GetParam(), contacts, request);
        EXPECT_EQ(out.result, c.result);
        // The one reset: the box file's own exchange ends with it, or the Load sends it.
        EXPECT_EQ(std::count(out.commands.begin(), out.commands.end(), "WSYS RESET"), 1);
        EXPECT_EQ(out.commands.back(), "WSYS RESET");
        if (c.result == 1) {
            EXPECT_TRUE(out.messages.empty());
            ASSERT_EQ(out.record["payloads"].size(), 1u);
            // "Work" went into the free slot 1: category number 2.
            CQdtFile file(contacts);
            ASSERT_TRUE(file.Read());
            EXPECT_EQ(Lower(out.record["payloads"][0]["hex"].AsString()),
                      Lower(HexText(jex_test::BoxOf(jex_test::WithBlankFlag(std::string(file.DataBuffer())), 2))));
        } else {
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_NE(out.messages[0].find("Data convertion error."), std::string::npos);
            EXPECT_EQ(out.record["payloads"].size(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, JexLoad, ::testing::Values(kDocking, kInfrared),
                         [](const auto& info) { return info.param == kDocking ? "Docking" : "Infrared"; });

}  // namespace
