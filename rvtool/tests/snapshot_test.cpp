// rvtool's snapshots against organizer-sim: a snapshot, a change, and undo or a restore by name
// give back exactly the records the organizer held; what cannot be done changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "organizer_seeds.hpp"
#include "rvtool_run.hpp"

using namespace rvtool_test;

namespace {

namespace fs = std::filesystem;

// A plain substring test: the messages checked below carry more text around the part that matters,
// so exact equality would be too strict.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Compares the command codes the sim recorded as exact text, so code must be spelled as the record
// spells it, for example "0x0F".
bool Sent(const simkit::Json& record, const std::string& code) {
    std::vector<std::string> codes = CommandCodes(record);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The name the listing gives the newest snapshot (the first field of its second line).
std::string NewestName(const std::string& listing) {
    // The listing's first line is skipped; the name runs from the start of the second line to the
    // next space. For "head\nabc/1 0x9200  all\n" it gives "abc/1". Without a newline the result
    // is ""; without a later space, npos minus the start is huge, so the rest of the listing is
    // returned.
    size_t line = listing.find('\n');
    if (line == std::string::npos) return "";
    return listing.substr(line + 1, listing.find(' ', line + 1) - line - 1);
}

class RvtoolSnapshots : public ::testing::Test {
protected:
    // Members are built in declaration order, so the time scale is in force before the session
    // exists and outlasts it, covering every run in the test.
    platform_test::ScopedTimeScale time_{platform_test::kRvLinkTestTimeScale};
    RvtoolSession session_;  // a private XDG_STATE_HOME, so the snapshots are this test's own
};

TEST_F(RvtoolSnapshots, UndoAndRestoreByNameGiveBackExactlyTheRecordsOfTheSnapshot) {
    // Every record test compares against the live sim record, so the seeds must give exactly eight
    // stored records for the counts that follow.
    simkit::SimProcess sim(RvOrganizer(With({"--backup-image", "records"}, Seeds())));
    // Taken before any rvtool run, so it is the organizer's own state that undo and restore must
    // bring back.
    const std::vector<std::string> before = simkit::StoredRecords(sim.Record());
    ASSERT_EQ(before.size(), 8u);

    RvtoolRun snapshot = session_.Run(sim, {"snapshot"});
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.errors;
    RvtoolRun listed = session_.Run(sim, {"snapshots"});
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    // The name is read from the listing, not from the snapshot message, so the next check proves
    // that the two agree.
    const std::string name = NewestName(listed.output);
    EXPECT_TRUE(Contains(snapshot.errors, "snapshot " + name + " taken")) << snapshot.errors;
    EXPECT_TRUE(Contains(listed.output, "0x9200  all")) << listed.output;

    // The organizer changes: every contact and one memo deleted.
    ASSERT_EQ(session_.Run(sim, {"delete", "contacts", "--all", "--yes"}).exitCode, 0);
    // Eight before and five after: the contacts and memo 8 together removed three records.
    ASSERT_EQ(session_.Run(sim, {"delete", "memos", "8", "--yes"}).exitCode, 0);
    ASSERT_EQ(simkit::StoredRecords(sim.Record()).size(), 5u);
    // --yes skips the confirmation question, so standard input is never read.
    RvtoolRun undo = session_.Run(sim, {"undo", "--yes"});
    ASSERT_EQ(undo.exitCode, 0) << undo.errors;
    EXPECT_TRUE(Contains(undo.errors, "restored snapshot " + name)) << undo.errors;
    // The whole list is compared, so a restore that changed an id, a field's bytes or the order
    // would fail here.
    EXPECT_EQ(simkit::StoredRecords(sim.Record()), before) << "the same records, ids and field bytes";

    // Changed again, then the same snapshot by the name the listing gave.
    ASSERT_EQ(session_.Run(sim, {"delete", "schedule", "--all", "--yes"}).exitCode, 0);
    // No --yes is given; the answer "y" comes from standard input, which is a file, and the test
    // expects restore by name to accept it.
    RvtoolRun restore = session_.Run(sim, {"restore", name}, "y\n");
    ASSERT_EQ(restore.exitCode, 0) << restore.errors;
    EXPECT_TRUE(Contains(restore.errors, "Restore snapshot " + name + " (model 0x9200")) << restore.errors;
    // Stop ends the sim and returns its final record, so the checks after it see every command of
    // the test.
    simkit::Json record = sim.Stop();
    EXPECT_EQ(simkit::StoredRecords(record), before);
    // Two restores: one from undo and one from restore by name.
    EXPECT_EQ(record["restores"].size(), 2u);
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvtoolSnapshots, TheNewestAreKeptAsTheSettingOrKeepSays) {
    simkit::SimProcess sim(RvOrganizer());
    session_.WriteSettings("[Load]\nSnapshotsKept=2\n");
    // Three snapshots under SnapshotsKept=2 must leave only the two newest.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(session_.Run(sim, {"snapshot"}).exitCode, 0) << i;
    std::vector<loadstate::SnapshotInfo> kept = loadstate::ListSnapshots();
    ASSERT_EQ(kept.size(), 2u) << "SnapshotsKept of Porter.ini";
    // --keep 1 must win over the setting of 2, leaving one snapshot.
    ASSERT_EQ(session_.Run(sim, {"snapshot", "--keep", "1"}).exitCode, 0);
    std::vector<loadstate::SnapshotInfo> last = loadstate::ListSnapshots();
    ASSERT_EQ(last.size(), 1u) << "--keep before the setting";
    // The survivor differs from both earlier ones, so it can only be the one just taken.
    EXPECT_NE(last[0].path, kept[0].path) << "the one just taken is the one kept";
    EXPECT_NE(last[0].path, kept[1].path);
}

TEST_F(RvtoolSnapshots, UndoWithoutASnapshotSaysSoAndSendsNothing) {
    simkit::SimProcess sim(RvOrganizer({"--backup-image", "records", "--seed", MemoSeed("Keep", "me")}));
    RvtoolRun undo = session_.Run(sim, {"undo", "--yes"});
    EXPECT_EQ(undo.exitCode, 1);
    // The message names the organizer only by its prefix here, since the rest of its name is not
    // fixed by this test.
    EXPECT_TRUE(Contains(undo.errors, "rvtool: no snapshot of organizer rv-9200-")) << undo.errors;
    RvtoolRun listed = session_.Run(sim, {"snapshots"});
    EXPECT_EQ(listed.exitCode, 0);
    // With nothing stored, the plain listing still exits 0 and reports on standard error.
    EXPECT_TRUE(Contains(listed.errors, "no snapshots in " + loadstate::SnapshotsRoot())) << listed.errors;
    simkit::Json record = sim.Stop();
    // No restore command went out, and the single seeded memo is still the only record.
    EXPECT_FALSE(Sent(record, "0x0F")) << "no restore";
    EXPECT_EQ(simkit::StoredRecords(record).size(), 1u);
}

TEST_F(RvtoolSnapshots, UndoWithoutATerminalAndWithoutYesRefusesBeforeTheLink) {
    simkit::SimProcess sim(RvOrganizer({"--backup-image", "records"}));
    ASSERT_EQ(session_.Run(sim, {"snapshot"}).exitCode, 0);
    // Standard input is a file that holds "yes", yet without --yes and a terminal, undo must
    // refuse.
    RvtoolRun undo = session_.Run(sim, {"undo"}, "yes\n");  // standard input is a file
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_TRUE(Contains(undo.errors, "no terminal to ask on; give --yes")) << undo.errors;
    simkit::Json record = sim.Stop();
    // One link session in total means undo never opened the line; the refusal came before any
    // contact with the organizer.
    EXPECT_EQ(record["sessions"].AsInt(), 1) << "only the snapshot's link";
    EXPECT_FALSE(Sent(record, "0x0F"));
}

TEST_F(RvtoolSnapshots, UndoOnATerminalAsksAndRestoresOnlyOnYes) {
    simkit::SimProcess sim(RvOrganizer({"--backup-image", "records", "--seed", MemoSeed("Keep", "me")}));
    ASSERT_EQ(session_.Run(sim, {"snapshot"}).exitCode, 0);
    // RunOnTerminal feeds the answer through a pseudo-terminal, so rvtool takes the terminal path
    // and asks.
    RvtoolRun no = session_.RunOnTerminal(sim, {"undo"}, "n\n");
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_TRUE(Contains(no.errors, "Everything on the organizer is replaced. [y/N]")) << no.errors;
    EXPECT_TRUE(Contains(no.errors, "rvtool: nothing restored")) << no.errors;
    // Record reads the sim's state without stopping it, so the sim is still there for the "y" run
    // below.
    EXPECT_EQ(sim.Record()["restores"].size(), 0u);
    RvtoolRun yes = session_.RunOnTerminal(sim, {"undo"}, "y\n");
    EXPECT_EQ(yes.exitCode, 0) << yes.errors;
    EXPECT_EQ(sim.Stop()["restores"].size(), 1u);
}

TEST_F(RvtoolSnapshots, ASnapshotThatCannotBeWrittenFailsWithTheReasonBeforeTheBackup) {
    simkit::SimProcess sim(RvOrganizer());
    // A file where the snapshots folder would be: no one, not even root, can write there.
    fs::create_directories(loadstate::StateRoot());
    // A plain file at the snapshots path makes creating a folder under it fail with "Not a
    // directory", whatever the user's rights.
    platform_test::WriteAll(loadstate::SnapshotsRoot(), "");
    RvtoolRun snapshot = session_.Run(sim, {"snapshot"});
    EXPECT_EQ(snapshot.exitCode, 1);
    EXPECT_TRUE(Contains(snapshot.errors, "rvtool: cannot write " + loadstate::SnapshotsRoot() + "/rv-9200-"))
        << snapshot.errors;
    EXPECT_TRUE(Contains(snapshot.errors, "Not a directory")) << snapshot.errors;
    simkit::Json record = sim.Stop();
    // The write is tried before the backup, so a snapshot that cannot be stored never starts a
    // backup.
    EXPECT_FALSE(Sent(record, "0x0E")) << "no backup was started";
    // The blocking file is still empty, so the failed run wrote nothing into it.
    EXPECT_EQ(platform_test::ReadAll(loadstate::SnapshotsRoot()), "") << "nothing written";
}

TEST_F(RvtoolSnapshots, ADamagedSnapshotIsListedAsDamagedAndNeverRestored) {
    simkit::SimProcess sim(RvOrganizer({"--backup-image", "records", "--seed", MemoSeed("Keep", "me")}));
    ASSERT_EQ(session_.Run(sim, {"snapshot"}).exitCode, 0);
    std::vector<loadstate::SnapshotInfo> snapshots = loadstate::ListSnapshots();
    ASSERT_EQ(snapshots.size(), 1u);
    std::string image = snapshots[0].path + "/backup.img";
    std::string bytes = platform_test::ReadAll(image);
    // Flipping one bit near the end of the image is enough for rvtool to find the snapshot
    // damaged.
    bytes[bytes.size() - 2] ^= 0x01;
    platform_test::WriteAll(image, bytes);

    RvtoolRun listed = session_.Run(sim, {"snapshots"});
    EXPECT_TRUE(Contains(listed.output, snapshots[0].name + "  damaged: backup.img: the image is damaged"))
        << listed.output;
    // Both undo and restore by name are refused, even with --yes, so confirmation cannot override
    // damage.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"undo", "--yes"}, std::vector<std::string>{"restore", snapshots[0].name, "--yes"}}) {
        RvtoolRun run = session_.Run(sim, command);
        EXPECT_EQ(run.exitCode, 1) << command[0];
        EXPECT_TRUE(Contains(run.errors, snapshots[0].name + " is damaged")) << run.errors;
    }
    simkit::Json record = sim.Stop();
    EXPECT_FALSE(Sent(record, "0x0F"));
}

// The listing for programs: newest first, a sound snapshot with its columns by name, a damaged
// one with its reason only; no snapshot at all is an empty array, not a message.
TEST_F(RvtoolSnapshots, JsonListingNamesEachColumn) {
    simkit::SimProcess sim(RvOrganizer({"--backup-image", "records", "--seed", MemoSeed("Keep", "me")}));
    RvtoolRun none = session_.Run(sim, {"snapshots", "--json"});
    EXPECT_EQ(none.exitCode, 0);
    // With no snapshots, the JSON listing is exactly an empty array and writes nothing to standard
    // error, unlike the plain listing.
    EXPECT_EQ(none.output, "[]\n");
    EXPECT_EQ(none.errors, "");
    ASSERT_EQ(session_.Run(sim, {"snapshot"}).exitCode, 0);
    ASSERT_EQ(session_.Run(sim, {"snapshot"}).exitCode, 0);
    std::vector<loadstate::SnapshotInfo> snapshots = loadstate::ListSnapshots();
    ASSERT_EQ(snapshots.size(), 2u);
    // The second entry of ListSnapshots is damaged, and the checks below expect it second in the
    // JSON as well, so both orders must agree.
    std::string image = snapshots[1].path + "/backup.img";
    std::string bytes = platform_test::ReadAll(image);
    bytes[bytes.size() - 2] ^= 0x01;
    platform_test::WriteAll(image, bytes);

    RvtoolRun listed = session_.Run(sim, {"snapshots", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    // Both snapshots come from the same sim, so one organizer value serves both entries.
    const std::string organizer = snapshots[0].organizer;
    EXPECT_TRUE(Contains(listed.output, "[{\"name\": \"" + snapshots[0].name + "\", \"organizer\": \"" + organizer +
                                            "\", \"damaged\": false, \"time\": \""))
        << listed.output;
    EXPECT_TRUE(Contains(listed.output, "\"model\": \"0x9200\", \"applications\": \"all\", \"size\": "))
        << listed.output;
    // A damaged entry carries "damaged": true and a reason in place of the time and model columns.
    EXPECT_TRUE(Contains(listed.output, ",\n {\"name\": \"" + snapshots[1].name + "\", \"organizer\": \"" + organizer +
                                            "\", \"damaged\": true, \"reason\": \"backup.img: the image is damaged"))
        << listed.output;
}

TEST_F(RvtoolSnapshots, ASnapshotOfAnotherOrganizerIsNotPutOnThisOne) {
    // Different --info-word values make the two sims distinct organizers.
    simkit::SimProcess first(RvOrganizer({"--backup-image", "records", "--info-word", "1"}));
    ASSERT_EQ(session_.Run(first, {"snapshot"}).exitCode, 0);
    std::string name = loadstate::ListSnapshots()[0].name;
    simkit::SimProcess second(RvOrganizer({"--backup-image", "records", "--info-word", "2"}));
    RvtoolRun restore = session_.Run(second, {"restore", name, "--yes"});
    EXPECT_EQ(restore.exitCode, 1);
    // The text before the first '/' of a snapshot name is its organizer, and the refusal must name
    // it.
    EXPECT_TRUE(Contains(restore.errors, "the snapshot is of organizer " + name.substr(0, name.find('/'))))
        << restore.errors;
    // Nothing was restored onto the second organizer.
    EXPECT_FALSE(Sent(second.Stop(), "0x0F"));
}

}  // namespace
