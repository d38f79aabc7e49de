// Snapshots over a real link against organizer-sim, in this process: a silent organizer ends
// the backup at the deadline of the block it fell silent at, and a snapshot restored puts back
// the organizer's records and the map folder of its time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "ksc.h"
#include "loadstate/organizer_key.hpp"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "rv_link_timings.hpp"
#include "simkit/sim_process.hpp"
#include "simkit/stored_records.hpp"

using namespace loadstate;

namespace {

namespace fs = std::filesystem;

constexpr const char* kMode = "COM1:baud=19200 parity=N d=8 s=1 f=0";
// Three blocks of the organizer's backup (2046 bytes after its count word, then 2048, then 100).
constexpr const char* kThreeBlocks = "4194";

// One connection to the organizer on COM1, open for the object's life.
class OpenLink {
public:
    // port_ is constructed before the body runs, so COM1_DEVICE already names the simulator's
    // device when KSCOpenPort opens COM1 with kMode. The variable stays set for as long as the
    // link lives.
    explicit OpenLink(const simkit::SimProcess& sim) : port_("COM1_DEVICE", sim.Device()) {
        handle_ = KSCOpenPort(kMode);
        KSCCONNECTINFO connect{};
        connect.dwSize = KSC_CONNECTINFO_SIZE;
        info_.dwSize = KSC_SYSINFO_SIZE;
        // Linked is true only when all three steps succeed. The && chain stops at the first
        // failure, so a null handle is never waited on, and system information is asked for only
        // once the organizer has connected.
        linked_ = handle_ && KSCWaitConnection(handle_, 10000, &connect) && KSCGetSystemInfo(handle_, &info_);
    }
    // Only the port is closed here; the tests call KSCCloseConnection themselves before stopping
    // the simulator.
    ~OpenLink() {
        if (handle_) KSCClosePort(handle_);
    }
    OpenLink(const OpenLink&) = delete;
    OpenLink& operator=(const OpenLink&) = delete;

    bool Linked() const { return linked_; }
    KSCHANDLE Handle() const { return handle_; }
    // Built afresh from the system information read at connection, so its organizer key is the
    // same one that MapFolder and SnapshotsRoot use for this organizer. Contacts is the only
    // application asked for.
    SnapshotRequest Request() const {
        SnapshotRequest request;
        request.organizer = OrganizerKey(info_);
        request.model = info_.dwModelCode;
        request.applications = {KSC_APP_CONTACTS};
        return request;
    }

private:
    platform_test::ScopedEnv port_;
    KSCHANDLE handle_ = nullptr;
    // dwSize is filled in by the constructor before KSCGetSystemInfo reads into this structure.
    KSCSYSINFO info_{};
    bool linked_ = false;
};

// One row for each block of the three-block backup. Each row names the packet after which the
// simulator falls silent and the link deadline that should end the wait.
struct SilenceRow {
    const char* name;
    const char* fault;  // the organizer says nothing after this packet of the run
    int block;          // the block the backup was waiting for
    uint32_t deadlineMs;
    const char* why;
};

class BackupDeadline : public ::testing::TestWithParam<SilenceRow> {};

TEST_P(BackupDeadline, ASilentOrganizerEndsTheSnapshotAtTheDeadlineOfItsBlock) {
    const SilenceRow& row = GetParam();
    platform_test::ScopedHome home;
    // The clock runs on the shortened test time, and RealMs turns a deadline on that clock into
    // the real milliseconds this test actually waits.
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    simkit::SimProcess sim({"--personality", "rv", "--backup-size", kThreeBlocks, "--fault", row.fault});
    OpenLink link(sim);
    ASSERT_TRUE(link.Linked());

    // The deadline, and a few steps of the line on top of it for a loaded machine; a backup
    // still waiting then is broken off, so that a wait without end fails here instead of hanging.
    const int64_t budgetMs = time.RealMs(row.deadlineMs + 5 * kRvLink.stepMs + 2000);
    auto start = std::chrono::steady_clock::now();
    std::future<SnapshotResult> pending =
        std::async(std::launch::async, [&] { return TakeSnapshot(link.Handle(), link.Request()); });
    bool ended = pending.wait_for(std::chrono::milliseconds(budgetMs)) == std::future_status::ready;
    // If the budget runs out, KSCBreak on the same handle is used to break off the backup still
    // waiting. This lets get() return instead of hanging, and the EXPECT on ended then reports the
    // overrun.
    if (!ended) KSCBreak(link.Handle());
    // get() waits for the thread in both cases and rethrows anything TakeSnapshot threw.
    SnapshotResult result = pending.get();
    auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    EXPECT_TRUE(ended) << row.why << ": still waiting " << budgetMs << " ms after the backup started";
    EXPECT_FALSE(result.ok) << row.why;
    // Blocks are counted from 1, matching the block field of the row.
    EXPECT_EQ(result.reason, "the organizer stopped answering while backing up block " + std::to_string(row.block))
        << row.why;
    // A snapshot that gave up early fails this check. The 9/10 allows for rounding of ticks: for
    // example, a real deadline of 1000 ms must have taken at least 900 ms.
    EXPECT_GE(tookMs, time.RealMs(row.deadlineMs) * 9 / 10) << row.why << ": the deadline is waited, not cut short";
    EXPECT_TRUE(ListSnapshots().empty()) << row.why;
    std::error_code ignored;
    // The error_code overload of is_empty returns false when the folder is missing. So this also
    // requires the organizer's folder to exist after the failed backup, with no leftover entries
    // in it.
    EXPECT_TRUE(fs::is_empty(SnapshotsRoot() + "/" + link.Request().organizer, ignored)) << "no hidden folder left";
}

// The name lambda makes each case show up as Block1, Block2 or Block3 in the test names.
INSTANTIATE_TEST_SUITE_P(
    EachBlock, BackupDeadline,
    ::testing::Values(SilenceRow{"Block1", "silence:2", 1, kRvLink.activeHandshakeMs,
                                 "the PC's handshake for the backup command is never answered"},
                      SilenceRow{"Block2", "silence:3", 2, kRvLink.defaultReadMs,
                                 "after the first block the organizer never calls for the next: a reply's deadline"},
                      SilenceRow{"Block3", "silence:4", 3, kRvLink.defaultReadMs,
                                 "the same between the second and the last block"}),
    [](const ::testing::TestParamInfo<SilenceRow>& info) { return std::string(info.param.name); });

TEST(SnapshotRestore, PutsBackTheRecordsAndTheMapOfItsTime) {
    platform_test::ScopedHome home;
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    simkit::SimProcess sim(
        {"--personality", "rv", "--backup-image", "records", "--seed",
         "0x0200:01" + platform_test::HexText("Doe, John") + "00" + platform_test::HexText("H:555-0101") + "000000",
         "--seed", "0x0300:01" + platform_test::HexText("Shopping") + "0000"});
    // The simulator's stored records are read before anything is sent, so they can be compared
    // with its final record after the restore.
    const std::vector<std::string> before = simkit::StoredRecords(sim.Record());
    ASSERT_EQ(before.size(), 2u);
    OpenLink link(sim);
    ASSERT_TRUE(link.Linked());
    const std::string map = MapFolder(link.Request().organizer);
    fs::create_directories(map);
    platform_test::WriteAll(map + "/contacts", "before the Load\n");

    // The snapshot captures the records and the map folder as they are at this moment, including
    // the contacts file with its "before" text.
    SnapshotResult taken = TakeSnapshot(link.Handle(), link.Request());
    ASSERT_TRUE(taken.ok) << taken.reason;
    // The Load that follows: records gone, the map rewritten and added to.
    ASSERT_TRUE(KSCDeleteAllRecordData(link.Handle(), KSC_APP_CONTACTS));
    platform_test::WriteAll(map + "/contacts", "after the Load\n");
    platform_test::WriteAll(map + "/memos", "new\n");

    SnapshotInfo snapshot = ReadSnapshot(taken.path);
    ASSERT_FALSE(snapshot.damaged) << snapshot.reason;
    size_t lastDone = 0, lastExpected = 0;
    LinkWork work{nullptr, [&](size_t done, size_t expected) { lastDone = done, lastExpected = expected; }};
    // The restore must send the backup back and replace the map folder with the copy in the
    // snapshot.
    LinkOutcome restored = RestoreSnapshot(link.Handle(), snapshot, work);
    ASSERT_TRUE(restored.ok) << restored.reason;
    // The callback keeps only its last call, so equal values mean the final report covered every
    // expected block.
    EXPECT_EQ(lastDone, lastExpected) << "the progress reached every block";
    EXPECT_EQ(platform_test::ReadAll(map + "/contacts"), "before the Load\n");
    // The map is replaced whole rather than merged: a file created after the snapshot does not
    // survive.
    EXPECT_FALSE(fs::exists(map + "/memos"));
    EXPECT_EQ(std::distance(fs::directory_iterator(StateRoot() + "/maps"), fs::directory_iterator{}), 1)
        << "the map of after the Load is gone, nothing hidden is left";

    // Closing the connection before Stop lets the simulator's record cover the whole session.
    KSCCloseConnection(link.Handle(), 0, nullptr);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(simkit::StoredRecords(record), before);
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST(SnapshotRestore, ASnapshotOfAnotherModelSendsNothing) {
    platform_test::ScopedHome home;
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    simkit::SimProcess sim({"--personality", "rv", "--model", "0x9201"});
    OpenLink link(sim);
    ASSERT_TRUE(link.Linked());
    SnapshotRequest request = link.Request();
    // Only the model in the metadata is changed; the organizer key still comes from the simulator,
    // so the check that fails is the model comparison.
    request.model = 0x9200;
    BackupImage image;
    image.date = "20261217230000";
    image.blocks = {"data"};
    SnapshotResult written = WriteSnapshot(request, image);
    ASSERT_TRUE(written.ok) << written.reason;

    LinkOutcome restored = RestoreSnapshot(link.Handle(), ReadSnapshot(written.path), {});
    EXPECT_FALSE(restored.ok);
    EXPECT_EQ(restored.reason, "the snapshot is of model 0x9200 but the organizer is 0x9201; nothing was sent");
    KSCCloseConnection(link.Handle(), 0, nullptr);
    simkit::Json record = sim.Stop();
    // Every command the simulator recorded is checked, and none may carry the code this test
    // treats as the restore command.
    for (const simkit::Json& command : record["commands"].Items())
        EXPECT_NE(command["code"].AsString(), "0x0F") << "no restore command";
}

}  // namespace
