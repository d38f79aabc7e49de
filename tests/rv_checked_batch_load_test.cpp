// RV Loads with the check after the Load and with the batch put, end to end: porter --load
// against the simulated organizer, settings in Porter.ini, what the organizer holds read from
// its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

const char kOutOfMemory[] =
    "Downloader: The Organizer ran out of available memory during the download. Some of the data was not downloaded.";
const char kNotAsSent[] = "Downloader: The Organizer did not store the data as it was sent: ";

// A contacts file of `count` people, each "LastN, First" with a phone and a mail address.
std::string ContactsQdt(int count) {
    std::string text =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n<TITLE>\r\nTest\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nHome\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"A\",\" \"\r\n"
        "\"I\",\"ATTR\",\"NAME\",\"NAM2\",\"TEL1\",\"IDN1\"\r\n\"T\",\"a\",\"b\",\"c\",\"d\",\"e\"\r\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        text += "\"D\",\" \",\"Last" + n + "\",\"First\",\"555 01" + n + "\",\"p" + n + "@example.org\"\r\n";
    }
    return text + "</DATA>\r\n";
}

// Every record the organizer holds: application, id and the hex of each field.
std::vector<std::string> Held(const simkit::Json& record) {
    std::vector<std::string> held;
    for (const simkit::Json& item : record["records"].Items()) {
        std::string line = item["app"].AsString() + " " + std::to_string(item["id"].AsInt());
        for (const simkit::Json& field : item["fields"].Items()) line += " " + field["hex"].AsString();
        held.push_back(line);
    }
    return held;
}

size_t CommandCount(const simkit::Json& record, const std::string& code) {
    size_t count = 0;
    for (const simkit::Json& command : record["commands"].Items()) count += command["code"].AsString() == code;
    return count;
}

// The last position the progress bar showed, in percent.
int LastPercent(const std::vector<std::string>& transcript) {
    int percent = -1;
    const std::string key = "porter progress-percent value=";
    for (const std::string& line : transcript)
        if (line.find(key) != std::string::npos) percent = std::stoi(line.substr(line.find(key) + key.size()));
    return percent;
}

class RvCheckedBatchLoad : public testing::Test {
protected:
    // porter --load of `count` contacts with the given settings, against an organizer started
    // with the given options; the organizer's record after.
    ProgramRun Load(int count, const std::string& settings, const std::vector<std::string>& organizerOptions,
                    simkit::Json& record, const std::string& script = "") {
        const std::string file = session.Scratch("contacts.qdt");
        platform_test::WriteAll(file, ContactsQdt(count));
        session.WriteSettings(settings);
        std::vector<std::string> options{"--personality", "rv"};
        options.insert(options.end(), organizerOptions.begin(), organizerOptions.end());
        simkit::SimProcess organizer(options);
        session.SetPort(1, organizer.Device());
        ProgramRun run = session.Start(Program("porter"), {"--load", file}, script);
        record = organizer.Stop();
        return run;
    }

    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    Session session;
};

TEST_F(RvCheckedBatchLoad, CheckedLoadPassesWhenEveryRecordIsStoredAsSent) {
    simkit::Json record;
    ProgramRun run = Load(5, "[Load]\nVerify=1\n", {}, record);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, std::string(kComplete) + "\n");
    EXPECT_EQ(CommandCount(record, "0x24"), 5u) << "every record read back";
    EXPECT_TRUE(run.TranscriptHas("porter progress-status text=\"DOWNLOAD\""));
    EXPECT_TRUE(run.TranscriptHas("porter progress-status text=\"VERIFY\"")) << "the check shows its own step";
    EXPECT_EQ(LastPercent(run.transcript), 100);
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvCheckedBatchLoad, CheckedLoadFailsNamingTheRecordAndFieldStoredOtherwise) {
    simkit::Json record;
    ProgramRun run = Load(5, "[Load]\nVerify=1\n", {"--fault", "alter-record:3"}, record);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, std::string(kNotAsSent) + "record 3 \"Last3, First\": name\n");
    EXPECT_EQ(record["records"].size(), 5u);
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvCheckedBatchLoad, WithoutTheSettingNothingIsReadBack) {
    simkit::Json record;
    ProgramRun run = Load(3, "", {"--fault", "alter-record:2"}, record);
    EXPECT_EQ(run.exitCode, 0) << "a classic Load does not look: " << run.errors;
    EXPECT_EQ(CommandCount(record, "0x24"), 0u);
    EXPECT_EQ(CommandCount(record, "0x11"), 3u) << "one put command per record, as before";
}

TEST_F(RvCheckedBatchLoad, BatchLoadStoresWhatASinglePutLoadStores) {
    simkit::Json single;
    ProgramRun one = Load(10, "", {}, single);
    EXPECT_EQ(one.exitCode, 0) << one.errors;
    simkit::Json batched;
    ProgramRun batch = Load(10, "[Link]\nBatchPut=1\nBatchSize=4\n", {}, batched);
    EXPECT_EQ(batch.exitCode, 0) << batch.errors;
    EXPECT_EQ(batch.errors, std::string(kComplete) + "\n");
    EXPECT_EQ(Held(batched), Held(single));
    EXPECT_EQ(CommandCount(single, "0x11"), 10u);
    EXPECT_EQ(CommandCount(batched, "0x11"), 3u) << "4, 4 and 2 records";
    EXPECT_EQ(LastPercent(batch.transcript), 100);
    EXPECT_EQ(batched["violations"].size(), 0u);
}

// A batch that fails part way: the bar ends at the records the organizer holds.
struct BatchBreak {
    const char* name;
    const char* fault;
    const char* message;
    const char* why;
};

void PrintTo(const BatchBreak& row, std::ostream* out) {
    *out << row.name;
}

class RvBatchBreak : public RvCheckedBatchLoad, public testing::WithParamInterface<BatchBreak> {};

TEST_P(RvBatchBreak, CountsTheRecordsStoredTruthfully) {
    const BatchBreak& row = GetParam();
    SCOPED_TRACE(row.why);
    simkit::Json record;
    ProgramRun run = Load(10, "[Link]\nBatchPut=1\nBatchSize=4\n", {"--fault", row.fault}, record);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, std::string(row.message) + "\n");
    EXPECT_EQ(record["records"].size(), 5u);
    EXPECT_EQ(LastPercent(run.transcript), 50) << "5 of 10 records stored";
}

INSTANTIATE_TEST_SUITE_P(Batch, RvBatchBreak,
                         testing::Values(BatchBreak{"MemoryFull", "refuse-record:6", kOutOfMemory,
                                                    "the organizer refuses the second record of the second batch"},
                                         BatchBreak{"HangUp", "hangup-put:6", kComPortError,
                                                    "the line drops as the second record of the second batch arrives"}),
                         [](const testing::TestParamInfo<BatchBreak>& info) { return std::string(info.param.name); });

// Cancel while one batch of 40 records is on the line, at a slow pace so that a record takes
// far longer than the window's look at the thread: the put is broken inside the record on its
// way when Cancel came, so the organizer holds at most that one more than the bar showed.
TEST_F(RvCheckedBatchLoad, CancelStopsABatchLoadWithinARecord) {
    simkit::Json record;
    // Without a snapshot before, so that the Cancel comes in the records' step.
    ProgramRun run = Load(40, "[Load]\nSnapshot=0\n[Link]\nBatchPut=1\nBatchSize=40\n", {"--pace=1200"}, record,
                          "progress cancel at=25\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "") << "a Cancel is not reported";
    int shownPercent = -1;  // where the bar stood when Cancel was pressed
    for (const std::string& line : run.transcript) {
        if (line.find("porter progress-cancel") != std::string::npos) break;
        if (line.find("porter progress-percent") != std::string::npos) shownPercent = LastPercent({line});
    }
    ASSERT_GE(shownPercent, 25);
    const size_t shown = static_cast<size_t>(shownPercent) * 40 / 100;
    EXPECT_EQ(CommandCount(record, "0x11"), 1u);
    EXPECT_GE(record["records"].size(), shown);
    EXPECT_LE(record["records"].size(), shown + 1);
}

}  // namespace
