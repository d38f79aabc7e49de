// Snapshots and undo from porter's window against organizer-sim: the form's buttons run rvtool,
// and the organizer holds exactly what the snapshot holds; a refusal shows rvtool's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform_test/time_scale.hpp"
#include "porter_run.hpp"
#include "simkit/sim_process.hpp"
#include "simkit/stored_records.hpp"

using porter_test::ContactsQdt;
using porter_test::PorterResult;
using porter_test::PorterRunner;

namespace {

// A memo as porter writes it: title and body.
std::string MemoSeed(const std::string& title, const std::string& body) {
    return "0x0300:01" + platform_test::HexText(title) + "00" + platform_test::HexText(body) + "00";
}

bool Restored(const simkit::Json& record) {
    for (const simkit::Json& command : record["commands"].Items())
        if (command["code"].AsString() == "0x0F") return true;
    return false;
}

class SnapshotWindowTest : public ::testing::Test {
protected:
    // rvtool as the user would run it beside porter, on the same port and state folder.
    PorterResult Rvtool(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"--ui=batch", "--port", "COM1"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runner.RunProgram(platform_test::Program("rvtool"), all);
    }
    // porter on a contacts file, its form pressed by the script.
    PorterResult Porter(const std::string& script) {
        const std::string qdt = runner.Scratch("phone.qdt");
        platform_test::WriteAll(qdt, ContactsQdt());
        return runner.Run({qdt}, script);
    }

    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    simkit::SimProcess sim{{"--personality", "rv", "--backup-image", "records", "--seed", MemoSeed("Keep", "me"),
                            "--seed", MemoSeed("Shopping", "milk\tbread")}};
    PorterRunner runner;

    void SetUp() override {
        runner.SetPort(1, sim.Device());
        runner.WriteSettings("[Commport]\nPort=1\n");
    }
};

TEST_F(SnapshotWindowTest, UndoFromTheFormGivesBackTheRecordsOfTheSnapshot) {
    const std::vector<std::string> before = simkit::StoredRecords(sim.Record());
    ASSERT_EQ(before.size(), 2u);
    PorterResult snapshot = Rvtool({"snapshot"});
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.errors;
    ASSERT_EQ(Rvtool({"delete", "memos", "--all", "--yes"}).exitCode, 0);
    ASSERT_EQ(simkit::StoredRecords(sim.Record()).size(), 0u);

    PorterResult undo = Porter("form undo\nmessage yes\n");
    EXPECT_EQ(undo.exitCode, 0) << undo.errors;
    // The question names the snapshot's time; the progress shows while rvtool works.
    EXPECT_TRUE(undo.TranscriptHas("text=\"Everything on the organizer is replaced by the snapshot of 20"))
        << undo.errors;
    EXPECT_TRUE(undo.TranscriptHas("buttons=yes-no owner=main answer=yes")) << undo.errors;
    EXPECT_TRUE(undo.TranscriptHas("porter progress-status text=\"RESTORE\""));
    EXPECT_TRUE(undo.TranscriptHas("again.\" icon=information")) << undo.errors;
    simkit::Json record = sim.Stop();
    EXPECT_EQ(simkit::StoredRecords(record), before) << "the same records, ids and field bytes";
}

TEST_F(SnapshotWindowTest, TheSnapshotChosenInTheListIsRestored) {
    const std::vector<std::string> both = simkit::StoredRecords(sim.Record());
    ASSERT_EQ(Rvtool({"snapshot"}).exitCode, 0);
    ASSERT_EQ(Rvtool({"delete", "memos", "1", "--yes"}).exitCode, 0);
    const std::vector<std::string> one = simkit::StoredRecords(sim.Record());
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(Rvtool({"snapshot"}).exitCode, 0);
    ASSERT_EQ(Rvtool({"delete", "memos", "--all", "--yes"}).exitCode, 0);

    // Newest first: the older snapshot, of both memos, is the second line.
    PorterResult restore = Porter("form snapshots\nsnapshots restore 1\nmessage yes\n");
    EXPECT_EQ(restore.exitCode, 0) << restore.errors;
    EXPECT_TRUE(restore.TranscriptHas("porter snapshots-open caption=\"Snapshots\" entries=\"20")) << restore.errors;
    EXPECT_TRUE(restore.TranscriptHas("porter snapshots-answer restore index=1"));
    EXPECT_EQ(simkit::StoredRecords(sim.Record()), both);

    // Closed without a choice: nothing is asked and nothing sent.
    PorterResult closed = Porter("form snapshots\nsnapshots cancel\n");
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_FALSE(closed.TranscriptHas("buttons=yes-no"));
    EXPECT_EQ(simkit::StoredRecords(sim.Stop()), both);
}

TEST_F(SnapshotWindowTest, NoAnswerYesRestoresNothing) {
    ASSERT_EQ(Rvtool({"snapshot"}).exitCode, 0);
    ASSERT_EQ(Rvtool({"delete", "memos", "--all", "--yes"}).exitCode, 0);
    PorterResult undo = Porter("form undo\nmessage no\n");
    EXPECT_EQ(undo.exitCode, 0);
    EXPECT_FALSE(undo.TranscriptHas("progress-open"));
    simkit::Json record = sim.Stop();
    EXPECT_FALSE(Restored(record));
    EXPECT_EQ(simkit::StoredRecords(record).size(), 0u);
}

// Cancel in the progress dialog kills rvtool: no outcome message, and porter's folder for
// rvtool's output is gone.
TEST_F(SnapshotWindowTest, CancelEndsTheUndoWithoutAMessage) {
    ASSERT_EQ(Rvtool({"snapshot"}).exitCode, 0);
    PorterResult undo = Porter("form undo\nmessage yes\nporter: progress cancel\n");
    EXPECT_EQ(undo.exitCode, 0) << undo.errors;
    EXPECT_TRUE(undo.TranscriptHas("porter progress-cancel")) << undo.errors;
    EXPECT_FALSE(undo.TranscriptHas("again.\"")) << undo.errors;
    EXPECT_FALSE(undo.TranscriptHas("was not restored")) << undo.errors;
    EXPECT_TRUE(std::filesystem::is_empty(runner.TempFolder()));
}

TEST_F(SnapshotWindowTest, AFailingUndoShowsRvtoolsReason) {
    PorterResult undo = Porter("form undo\n");
    EXPECT_EQ(undo.exitCode, 0);
    EXPECT_NE(undo.errors.find("Downloader: The snapshot was not restored. rvtool: no snapshot of organizer rv-9200-"),
              std::string::npos)
        << undo.errors;
    EXPECT_FALSE(undo.TranscriptHas("buttons=yes-no")) << "nothing to ask about";
    simkit::Json record = sim.Stop();
    EXPECT_FALSE(Restored(record));
    EXPECT_EQ(simkit::StoredRecords(record).size(), 2u);

    PorterResult listed = Porter("form snapshots\n");
    EXPECT_NE(listed.errors.find("No snapshot has been taken yet"), std::string::npos) << listed.errors;
}

}  // namespace
