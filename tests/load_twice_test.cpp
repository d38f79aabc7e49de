// Load pressed twice in one porter run, on every path (RV, DM, GX data through the box
// converter, GX program): both Loads identify the organizer again and send the same thing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jex_test/qdt_files.hpp"
#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::kComplete;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;

const char kFullBox[] = "Business,Personal,Family,Home,Work,School,Club,Sport,Music,Travel,Books,Games,OTHERS";

class LoadTwice : public testing::Test {
protected:
    explicit LoadTwice(uint32_t timeScale = platform_test::kTestTimeScale) : time(timeScale) {}

    // porter on file with the form's Load pressed twice, then Exit.
    simkit::Json Run(const std::string& file, const std::vector<std::string>& organizer, int linkType,
                     const std::string& answers = "") {
        simkit::SimProcess sim(organizer);
        session.SetPort(1, sim.Device());
        session.WriteSettings("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=" + std::to_string(linkType) + "\n");
        run = session.Start(Program("porter"), {file}, "porter: form load\nporter: form load\n" + answers);
        return sim.Stop();
    }
    std::string Memo(const std::string& name, const std::string& type, const std::string& category, char letter) {
        std::string path = session.Scratch(name);
        jex_test::WriteDataQdt(path, type, category, jex_test::MemoSection(30, letter));
        return path;
    }
    void ExpectTwoCompleteLoads() {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, std::string(kComplete) + "\n" + kComplete + "\n");
    }
    static void ExpectTwoEqualPayloads(const simkit::Json& record) {
        ASSERT_EQ(record["payloads"].size(), 2u);
        EXPECT_EQ(record["payloads"][0]["hex"].AsString(), record["payloads"][1]["hex"].AsString());
        EXPECT_EQ(record["violations"].size(), 0u);
    }

    // The organizer and porter run on shortened time: the second Load's wait for the organizer's
    // link to lapse shrinks with it.
    platform_test::ScopedTimeScale time;
    Session session;
    ProgramRun run;
};

// The RV link's handshake allows less shortening than the JEX link's windows.
class LoadTwiceRv : public LoadTwice {
protected:
    LoadTwiceRv() : LoadTwice(platform_test::kRvLinkTestTimeScale) {}
};

TEST_F(LoadTwiceRv, Contacts) {
    const std::string contacts = session.Scratch("contacts.qdt");
    ProgramRun converted =
        session.Start(Program("download"), {"-o", contacts, std::string(SAMPLES_DIR) + "/vcard/funambol-v21-01.vcf"});
    ASSERT_EQ(converted.exitCode, 0) << converted.errors;
    simkit::Json record = Run(contacts, {"--personality", "rv"}, 2);
    ExpectTwoCompleteLoads();
    const simkit::Json& puts = record["records_put"];
    ASSERT_GT(puts.size(), 0u);
    ASSERT_EQ(puts.size() % 2, 0u);
    const size_t half = puts.size() / 2;
    for (size_t i = 0; i < half; ++i)
        EXPECT_EQ(puts[i]["body"].AsString(), puts[i + half]["body"].AsString()) << "record " << i;
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(LoadTwice, DmWithTheChooserBothTimes) {
    // Each Load asks again and rewrites the data section as read at start-up.
    simkit::Json record =
        Run(Memo("memo.qdt", "Memo", "Work2", 'M'), {"--personality", "dm208", "--categories", kFullBox}, 1,
            "porter: category ok Home\nporter: category ok Home\n");
    ExpectTwoCompleteLoads();
    ExpectTwoEqualPayloads(record);
}

TEST_F(LoadTwice, GxDataAfterACategoryRewrite) {
    // The first Load creates the category in a free slot; the second finds it there: the same
    // category number, the same box file.
    simkit::Json record = Run(Memo("contacts.qdt", "Contacts", "Work", 'A'),
                              {"--personality", "gx1", "--categories", "Business,~,OTHERS"}, 1);
    ExpectTwoCompleteLoads();
    ExpectTwoEqualPayloads(record);
    ASSERT_EQ(record["category_boxes_received"].size(), 1u) << "written once";
    EXPECT_EQ(record["category_boxes_received"][0]["entries"][1]["name"].AsString(), "Work");
}

TEST_F(LoadTwice, GxDataThroughTheChooser) {
    simkit::Json record =
        Run(Memo("contacts.qdt", "Contacts", "Hobby", 'A'), {"--personality", "gx2", "--categories", kFullBox}, 1,
            "porter: category ok 4\nporter: category ok 4\n");
    ExpectTwoCompleteLoads();
    ExpectTwoEqualPayloads(record);
}

TEST_F(LoadTwice, GxProgram) {
    const std::string program =
        jex_test::WriteProgramQdt(session.ScratchFolder(), jex_test::ProgramBytes(4, 3000, 'a'),
                                  jex_test::ProgramBytes(2, 100, 'b'), jex_test::ProgramBytes(1, 10, 'c'));
    simkit::Json record = Run(program, {"--personality", "gx2"}, 1);
    ExpectTwoCompleteLoads();
    const simkit::Json& files = record["program_files"];
    ASSERT_EQ(files.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i]["name"].AsString(), files[i + 3]["name"].AsString());
        EXPECT_EQ(files[i]["checksum"].AsString(), files[i + 3]["checksum"].AsString());
    }
    EXPECT_EQ(record["violations"].size(), 0u);
}

}  // namespace
