// The download thread against the simulated organizer (and a silent line), in this process.
#include "rv/rv_comm_thread.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

#include "platform/clock.hpp"
#include "platform/serial.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "simkit/sim_process.hpp"

namespace {

using rv::CRVCommThread;
using rv::LoadOptions;

// Three schedule entries.
std::string ScheduleSection(int entries = 3) {
    // The section is a header, one "D" row per entry whose text is "entry i", and a single closing
    // byte that stays last; the invalid-date test relies on that when it inserts rows at size() -
    // 1.
    std::string text =
        "Velta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n\"I\",\"TIM1\",\"MEM1\"\r\n\"T\",\"a\",\"b\"\r\n";
    for (int i = 1; i <= entries; ++i)
        text += "\"D\",\"2000010" + std::to_string(i) + "0900  \",\"entry " + std::to_string(i) + "\"\r\n";
    return text + "\x1a";
}

// Each test starts with the converter opened on the three-entry section and reopens it when it
// needs another. RunOn reads verify and batchSize when it configures the thread, so a test sets
// them before calling RunOn.
class RvCommThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(converter.Open(0, ScheduleSection())); }

    // Runs the thread on COM4 (pointed at device) to its end.
    std::unique_ptr<CRVCommThread> RunOn(const std::string& device, bool lineStays = true) {
        // COM4_DEVICE is set only for this call, so port number 4 resolves to the given device
        // while the thread runs.
        platform_test::ScopedEnv port("COM4_DEVICE", device);
        auto thread = std::make_unique<CRVCommThread>(lock);
        thread->SetPortNumber(4);
        thread->SetConverter(&converter);
        thread->SetVerify(verify);
        thread->SetBatchSize(batchSize);
        bool exited = false;
        // The exit callback writes a local by reference, which works only because Join below waits
        // for the thread before RunOn returns.
        thread->SetOnExit([&] { exited = true; });
        EXPECT_TRUE(thread->Start());
        thread->Join();
        // Whatever the result, the thread must have called its exit callback, stopped running and
        // reached kStepFinished.
        EXPECT_TRUE(exited);
        EXPECT_FALSE(thread->Running());
        EXPECT_EQ(thread->CurrentStep(), CRVCommThread::kStepFinished);
        // Opening the device again shows the thread let go of the port. Tests where the organizer
        // hangs up pass false, because the line may be gone by then.
        if (lineStays) {
            EXPECT_TRUE(platform::TestPort(device)) << "the port is closed again";
        }
        return thread;
    }

    // The code of each command the organizer received, in the order it arrived.
    static std::vector<std::string> CommandNames(const simkit::Json& record) {
        std::vector<std::string> names;
        for (const simkit::Json& command : record["commands"].Items()) names.push_back(command["code"].AsString());
        return names;
    }

    // Every Load keeps the organizer's record map in the state folder: a private one here.
    platform_test::ScopedHome home;
    // Put counts of the put commands the organizer received, in order.
    static std::vector<int> PutCounts(const simkit::Json& record) {
        // The count is read as hex from characters 4 and 5 of the command's data; data with "03"
        // there gives 3.
        std::vector<int> counts;
        for (const simkit::Json& command : record["commands"].Items())
            if (command["code"].AsString() == "0x11")
                counts.push_back(std::stoi(command["data"].AsString().substr(4, 2), nullptr, 16));
        return counts;
    }

    // Every record the organizer holds: application, id and fields.
    static std::string RecordsText(const simkit::Json& record) {
        // One line per stored record: "app id hex hex ...". Comparing the text of two runs checks
        // that both the contents and the ids are equal.
        std::string text;
        for (const simkit::Json& stored : record["records"].Items()) {
            text += stored["app"].AsString() + " " + std::to_string(stored["id"].AsInt());
            for (const simkit::Json& field : stored["fields"].Items()) text += " " + field["hex"].AsString();
            text += "\n";
        }
        return text;
    }

    // The number of each record the thread reports as stored, in the thread's order.
    static std::vector<size_t> Numbers(const CRVCommThread& thread) {
        std::vector<size_t> numbers;
        for (const auto& stored : thread.StoredRecords()) numbers.push_back(stored.number);
        return numbers;
    }

    // One lock is passed to each thread. verify is off and batchSize is 1 by default, so every
    // record gets its own put unless a test changes that.
    std::mutex lock;
    qdt::CQdtToRv converter;
    bool verify = false;
    size_t batchSize = 1;
};

TEST(RvCommThreadMode, PortDigitInTheModeString) {
    // Only the digit after COM changes; the line is always 19200 baud, no parity, 8 data bits, 1
    // stop bit.
    EXPECT_EQ(CRVCommThread::ModeString(2), "COM2:baud=19200 parity=N d=8 s=1 f=0");
    EXPECT_EQ(CRVCommThread::ModeString(9), "COM9:baud=19200 parity=N d=8 s=1 f=0");
}

TEST_F(RvCommThreadTest, StartsOnlyWithAPortAndAConverter) {
    // noPort never gets a port number and noConverter never gets a converter, so Start refuses
    // both and neither runs.
    CRVCommThread noPort(lock);
    noPort.SetConverter(&converter);
    EXPECT_FALSE(noPort.Start());
    EXPECT_FALSE(noPort.Running());
    CRVCommThread noConverter(lock);
    noConverter.SetPortNumber(1);
    EXPECT_FALSE(noConverter.Start());
}

TEST_F(RvCommThreadTest, PutsEveryRecordAndClosesTheLink) {
    simkit::SimProcess sim({"--personality", "rv"});
    auto thread = RunOn(sim.Device());
    // A result of 1 is a complete Load.
    EXPECT_EQ(thread->Result(), 1);
    EXPECT_EQ(thread->RecordsSent(), 3u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    ASSERT_EQ(record["records"].size(), 3u);
    // The third record carries the application code and, as its third field, the text of entry 3.
    EXPECT_EQ(record["records"][2]["app"].AsString(), "0x0110");
    EXPECT_EQ(record["records"][2]["fields"][2]["text"].AsString(), "entry 3");
    // Wait, system information, three puts, the polite close.
    EXPECT_EQ(CommandNames(record), (std::vector<std::string>{"0x01", "0x02", "0x11", "0x11", "0x11", "0x04"}));
}

TEST_F(RvCommThreadTest, AnotherModelIsRefusedButTheLinkClosedPolitely) {
    // The model option makes the simulator report another model code. The thread refuses it before
    // any put but still sends the closing 0x04.
    simkit::SimProcess sim({"--personality", "rv", "--model", "0x9300"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultWrongModel);
    EXPECT_EQ(thread->RecordsSent(), 0u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["records"].size(), 0u);
    EXPECT_EQ(CommandNames(record), (std::vector<std::string>{"0x01", "0x02", "0x04"}));
}

TEST_F(RvCommThreadTest, InvalidDateStopsTheSeriesAfterTheRecordsBeforeIt) {
    std::string section = ScheduleSection(2);
    // Two rows go in before the closing byte: 29 February 2001 (2001 is no leap year) and a valid
    // day after it. Only the two entries before the bad date are put, and the row after it is
    // never sent.
    section.insert(section.size() - 1, "\"D\",\"20010229      \",\"bad\"\r\n\"D\",\"20010301      \",\"after\"\r\n");
    ASSERT_TRUE(converter.Open(0, section));
    simkit::SimProcess sim({"--personality", "rv"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), -100);
    EXPECT_EQ(thread->RecordsSent(), 2u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["records"].size(), 2u);
    EXPECT_EQ(CommandNames(record).back(), "0x04");  // nothing failed on the link
}

TEST_F(RvCommThreadTest, MemoryFullKeepsTheEarlierRecordsAndSkipsThePoliteClose) {
    // The fault makes the simulator refuse the third record. The first two stay stored, and the
    // run ends with the refused error and without the closing 0x04.
    simkit::SimProcess sim({"--personality", "rv", "--fault", "refuse-record:3"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread->LastError(), KSC_ERR_REFUSED);
    EXPECT_EQ(thread->RecordsSent(), 2u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["records"].size(), 2u);
    EXPECT_NE(CommandNames(record).back(), "0x04");
}

TEST_F(RvCommThreadTest, NoOrganizerEndsAfterTwoMinutesOnTheClock) {
    platform::PseudoTerminal silent;  // a line on which nobody ever answers
    ASSERT_TRUE(silent.Valid());
    platform::ManualClock clock(1000, 2);
    // The wait is measured on the manual clock installed here. It is reset to nullptr after the
    // run, so later tests get the real clock back.
    platform::SetClock(&clock);
    const uint32_t start = clock.TickMs();
    auto thread = RunOn(silent.DevicePath());
    const uint32_t waited = clock.TickMs() - start;
    platform::SetClock(nullptr);
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread->LastError(), KSC_ERR_TIMEOUT);
    // The wait must last at least the connection timeout and end less than 10000 ms after it.
    EXPECT_GE(waited, kRvDownload.waitConnectionMs);
    EXPECT_LT(waited, kRvDownload.waitConnectionMs + 10000);
}

TEST_F(RvCommThreadTest, CancelWhileWaitingForTheOrganizer) {
    platform::PseudoTerminal silent;
    ASSERT_TRUE(silent.Valid());
    platform_test::ScopedEnv port("COM4_DEVICE", silent.DevicePath());
    CRVCommThread thread(lock);
    thread.SetPortNumber(4);
    thread.SetConverter(&converter);
    ASSERT_TRUE(thread.Start());
    while (thread.CurrentStep() < CRVCommThread::kStepWait) std::this_thread::yield();
    EXPECT_TRUE(thread.BreakTransfer());
    thread.Join();
    EXPECT_EQ(thread.Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread.LastError(), KSC_ERR_CANCELLED);
    // Once the thread has finished, BreakTransfer reports false, and the port can be opened again.
    EXPECT_FALSE(thread.BreakTransfer()) << "nothing to break once finished";
    EXPECT_TRUE(platform::TestPort(silent.DevicePath()));
}

// Cancel while the snapshot is taken: the backup is broken off, nothing is put, no snapshot
// is left, and the run ends as cancelled (no message), not as a snapshot that failed.
TEST_F(RvCommThreadTest, CancelDuringTheSnapshotPutsNothing) {
    platform_test::ScopedTimeScale time;
    // A slow line: the backup's blocks take long enough to be caught in the middle.
    simkit::SimProcess sim({"--personality", "rv", "--pace=2400"});
    platform_test::ScopedEnv port("COM4_DEVICE", sim.Device());
    CRVCommThread thread(lock);
    thread.SetPortNumber(4);
    thread.SetConverter(&converter);
    LoadOptions options;
    options.snapshot = true;
    thread.SetLoadOptions(options);
    ASSERT_TRUE(thread.Start());
    while (thread.Running() && thread.CurrentStep() < CRVCommThread::kStepSnapshot) std::this_thread::yield();
    EXPECT_TRUE(thread.BreakTransfer());
    thread.Join();
    EXPECT_EQ(thread.Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread.LastError(), KSC_ERR_CANCELLED);
    // An empty StateProblem means the run reports no message: it ended as cancelled, not as a
    // failed snapshot.
    EXPECT_EQ(thread.StateProblem(), "");
    EXPECT_EQ(thread.RecordsSent(), 0u);
    EXPECT_EQ(sim.Stop()["records_put"].size(), 0u);
    // No snapshot, finished or not: nothing below organizer-link/snapshots/<organizer>/.
    const std::filesystem::path state = home.Path() + "/state";
    // Every entry under the state folder must be a directory fewer than four path components deep.
    // state/organizer-link/snapshots/X has three and passes, while anything inside X has four and
    // fails, so no snapshot was left.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state)) {
        const std::filesystem::path inside = entry.path().lexically_relative(state);
        EXPECT_LT(std::distance(inside.begin(), inside.end()), 4) << entry.path();
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

// Batches: the same records as one put each, fewer commands; the stored list has every id.
TEST_F(RvCommThreadTest, BatchesPutTheSameRecordsWithFewerCommands) {
    ASSERT_TRUE(converter.Open(0, ScheduleSection(7)));
    // The first run puts one record per command. Both simulators hand out ids from 40, so the two
    // runs' records can be compared text for text.
    simkit::SimProcess single({"--personality", "rv", "--first-id", "40"});
    RunOn(single.Device());
    const simkit::Json one = single.Stop();

    batchSize = 3;
    simkit::SimProcess batched({"--personality", "rv", "--first-id", "40"});
    auto thread = RunOn(batched.Device());
    EXPECT_EQ(thread->Result(), 1);
    EXPECT_EQ(thread->RecordsSent(), 7u);
    const simkit::Json record = batched.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    // Seven records in batches of three are put as 3, 3 and 1.
    EXPECT_EQ(PutCounts(record), (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(RecordsText(record), RecordsText(one)) << "the organizer holds the same records";
    ASSERT_EQ(thread->StoredRecords().size(), 7u);
    // number counts from 1 in put order, and the ids follow the simulator's from 40, so record i
    // has id 40 + i.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(thread->StoredRecords()[i].number, i + 1);
        EXPECT_EQ(thread->StoredRecords()[i].id, 40 + i);
    }
}

// A batch that fails part way keeps the records stored before the failure, and says which.
struct BatchFailure {
    // name titles the test, fault is passed to the simulator, error is the LastError expected, and
    // why is traced on failure.
    const char* name;
    const char* fault;
    uint32_t error;
    const char* why;
};

// gtest prints only the row's name in its output.
void PrintTo(const BatchFailure& row, std::ostream* out) {
    *out << row.name;
}

class RvCommThreadBatchFailure : public RvCommThreadTest, public ::testing::WithParamInterface<BatchFailure> {};

TEST_P(RvCommThreadBatchFailure, StoredRecordsAreCountedTruthfully) {
    const BatchFailure& row = GetParam();
    SCOPED_TRACE(row.why);
    ASSERT_TRUE(converter.Open(0, ScheduleSection(7)));
    batchSize = 3;
    platform_test::ScopedTimeScale time;  // the hang-up's port close on shortened time
    simkit::SimProcess sim({"--personality", "rv", "--fault", row.fault});
    // Any error other than refused means the simulator dropped the line. In that case the port is
    // not expected to reopen, the simulator has to exit by itself with 0, and its record is read
    // with Record instead of Stop.
    const bool hungUp = row.error != KSC_ERR_REFUSED;
    auto thread = RunOn(sim.Device(), !hungUp);
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread->LastError(), row.error);
    // With batches of three and the fault at record 5, the whole first batch and record 4 from the
    // second are stored, so four records are counted.
    EXPECT_EQ(thread->RecordsSent(), 4u);
    EXPECT_EQ(Numbers(*thread), (std::vector<size_t>{1, 2, 3, 4}));
    if (hungUp) {
        EXPECT_EQ(sim.WaitExit(5000), 0);
    }
    const simkit::Json record = hungUp ? sim.Record() : sim.Stop();
    ASSERT_EQ(record["records"].size(), 4u);
    // The ids the thread reports, in order, are the ids the organizer holds.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(record["records"][i]["id"].AsInt(), thread->StoredRecords()[i].id);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, RvCommThreadBatchFailure,
    ::testing::Values(BatchFailure{"refused", "refuse-record:5", KSC_ERR_REFUSED,
                                   "memory full at the second record of the second batch"},
                      BatchFailure{"hung_up", "hangup-put:5", KSC_ERR_INVALID_HANDLE,
                                   "the line drops as the second record of the second batch arrives"}),
    [](const ::testing::TestParamInfo<BatchFailure>& info) { return std::string(info.param.name); });

// The check after the Load: each record read back; a difference fails the Load and names the
// record and the field.
struct CheckCase {
    const char* name;
    // batch is the batch size, faults are passed as one --fault option each, result is the
    // expected Result, and differences are the expected Differences lines.
    size_t batch;
    std::vector<std::string> faults;
    int result;
    std::vector<std::string> differences;
    const char* why;
};

void PrintTo(const CheckCase& row, std::ostream* out) {
    *out << row.name;
}

class RvCommThreadCheck : public RvCommThreadTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(RvCommThreadCheck, ReadsEveryRecordBack) {
    const CheckCase& row = GetParam();
    SCOPED_TRACE(row.why);
    // With verify on, the thread reads every record back after the puts.
    verify = true;
    batchSize = row.batch;
    std::vector<std::string> options = {"--personality", "rv"};
    for (const std::string& fault : row.faults) options.insert(options.end(), {"--fault", fault});
    simkit::SimProcess sim(options);
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), row.result);
    // All three records are checked even when one of them differs.
    EXPECT_EQ(thread->RecordsChecked(), 3u);
    EXPECT_EQ(thread->Differences(), row.differences);
    const simkit::Json record = sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    const std::vector<std::string> names = CommandNames(record);
    // There is exactly one 0x24 command per record, whether the records were put singly or in
    // batches.
    EXPECT_EQ(std::count(names.begin(), names.end(), "0x24"), 3) << "one read-back per record";
    EXPECT_EQ(names.back(), "0x04") << "the link is closed politely";
}

// In altered_in_a_batch, batches of two put record 3 as the first record of the second batch.
INSTANTIATE_TEST_SUITE_P(Check, RvCommThreadCheck,
                         ::testing::Values(CheckCase{"clean", 1, {}, 1, {}, "what was sent is what is stored"},
                                           CheckCase{"altered",
                                                     1,
                                                     {"alter-record:2"},
                                                     CRVCommThread::kResultNotAsSent,
                                                     {"record 2 \"entry 2\": text"},
                                                     "the second record is stored with a changed byte"},
                                           CheckCase{"altered_in_a_batch",
                                                     2,
                                                     {"alter-record:3"},
                                                     CRVCommThread::kResultNotAsSent,
                                                     {"record 3 \"entry 3\": text"},
                                                     "the ids of a batch find the altered record"}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Cancel in the middle of a batch stops the put at once, at most one record after the bar
// showed. The records counted are those the organizer acknowledged; the one on its way when
// the break came may be stored without its reply having been read.
TEST_F(RvCommThreadTest, CancelStopsABatchWithinOneRecord) {
    // Forty entries in one batch of 40 go out in a single put command.
    ASSERT_TRUE(converter.Open(0, ScheduleSection(40)));
    platform_test::ScopedTimeScale time;
    simkit::SimProcess sim({"--personality", "rv", "--pace=19200"});
    platform_test::ScopedEnv port("COM4_DEVICE", sim.Device());
    CRVCommThread thread(lock);
    thread.SetPortNumber(4);
    thread.SetConverter(&converter);
    thread.SetBatchSize(40);
    ASSERT_TRUE(thread.Start());
    // The bar moves inside the one put command: wait until it shows a few records.
    uint32_t seen = 0;
    while (thread.Running() && (seen = thread.RecordsSent()) < 3) std::this_thread::yield();
    EXPECT_TRUE(thread.BreakTransfer());
    thread.Join();
    EXPECT_EQ(thread.Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread.LastError(), KSC_ERR_CANCELLED);
    EXPECT_GE(thread.RecordsSent(), 3u);
    // The cancel lands no more than one record after the count the loop saw.
    EXPECT_LE(thread.RecordsSent(), seen + 1) << "stopped within one record";
    const simkit::Json record = sim.Stop();
    // The organizer may hold one more record than counted: the one that was sent when the break
    // came but whose reply was never read.
    EXPECT_GE(record["records"].size(), thread.RecordsSent());
    EXPECT_LE(record["records"].size(), thread.RecordsSent() + 1);
    // The stored list matches the acknowledged count exactly.
    EXPECT_EQ(thread.StoredRecords().size(), thread.RecordsSent());
}

}  // namespace
