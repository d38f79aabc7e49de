// Safe Loads into an RV organizer, end to end: the snapshot before the Load and its undo, an
// updating Load that sends only what changed, a Load resumed after the line dropped, and a
// state folder that cannot be written or holds a damaged record map; a porter killed mid-Load.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"
#include "simkit/stored_records.hpp"

namespace {

using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;

// Three hundred cards make the resume tests cut the Load near its middle: the hang-up at put 150
// leaves 149 stored and 151 to send, and the silence at put 151 leaves 150 and 150.
constexpr size_t kCards = 300;

// One contact of the generated address book. The uid stays the same when the name changes, so an
// updating Load can see a renamed card as changed rather than as one removed and one added.
struct Card {
    std::string uid;
    std::string name;
    std::string tel;
};

// An address book of count cards, each with a UID, a name and a number of its own.
std::vector<Card> AddressBook(size_t count) {
    std::vector<Card> cards;
    // Numbering starts at 1, so card i is the i-th card in file order and sits at index i - 1 of
    // the vector.
    for (size_t i = 1; i <= count; ++i) {
        // Adding 1000 and dropping the first digit pads i to three digits: for i = 3, "1003"
        // becomes "003", giving card-003, Person003 and "+1 555 0003". Each card differs from the
        // others only while count is at most 999.
        const std::string n = std::to_string(1000 + i).substr(1);
        cards.push_back({"card-" + n, "Person" + n, "+1 555 0" + n});
    }
    return cards;
}

// Writes every card as a vCard 3.0 with CRLF line ends, its family name from the card and "Ann" as
// the given name. The organizer later shows the name field as "family, given", as the edits test
// checks with "Renamed, Ann".
std::string VCardText(const std::vector<Card>& cards) {
    std::string text;
    for (const Card& card : cards)
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + card.uid + "\r\nN:" + card.name + ";Ann\r\nFN:Ann " + card.name +
                "\r\nTEL;TYPE=HOME:" + card.tel + "\r\nEND:VCARD\r\n";
    return text;
}

// The names (first text field) of the organizer's records.
std::multiset<std::string> Names(const simkit::Json& record) {
    // A multiset keeps repeated names, so callers can compare its distinct count with kCards to
    // find a record stored twice.
    std::multiset<std::string> names;
    for (const simkit::Json& r : record["records"].Items()) names.insert(r["fields"][1]["text"].AsString());
    return names;
}

const simkit::Json* RecordWithId(const simkit::Json& record, long long id) {
    // Returns a pointer into the given Json, so it is usable only while that Json lives. It
    // returns nullptr when no record has the id.
    for (const simkit::Json& r : record["records"].Items())
        if (r["id"].AsInt() == id) return &r;
    return nullptr;
}

bool HasCommand(const simkit::Json& record, const std::string& name) {
    // Searches the organizer's log of the commands it received by name. The tests use it to tell
    // whether a delete or a put command was ever sent.
    for (const simkit::Json& command : record["commands"].Items())
        if (command["name"].AsString() == name) return true;
    return false;
}

// Each test gets its own Session, with its scratch folder and settings, plus the simulated
// organizers it starts itself.
class SafeLoad : public testing::Test {
protected:
    // Base settings for every test; the resume and undo tests write them again with extra sections
    // added.
    SafeLoad() { session.WriteSettings("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\n"); }

    std::string Write(const std::string& name, const std::vector<Card>& cards) {
        // Writes the vCard text into the session's scratch folder and returns the path, which is
        // passed straight on as a program argument.
        platform_test::WriteAll(session.Scratch(name), VCardText(cards));
        return session.Scratch(name);
    }
    // A QDT file of the cards, as download writes it.
    std::string Qdt(const std::string& name, const std::vector<Card>& cards) {
        const std::string path = session.Scratch(name);
        // download with -o converts the vCard file into a QDT file at path instead of loading it.
        // porter, used by the later tests, is then given that QDT file.
        const ProgramRun converted = session.Start(Program("download"), {"-o", path, Write(name + ".vcf", cards)});
        EXPECT_EQ(converted.exitCode, 0) << converted.errors;
        return path;
    }
    ProgramRun Load(simkit::SimProcess& organizer, const std::string& program, std::vector<std::string> arguments) {
        // Port 1 is pointed at this organizer's device before each run, so every run in a test
        // talks to the organizer it is handed, even after the test starts a fresh one.
        session.SetPort(1, organizer.Device());
        return session.Start(Program(program), arguments);
    }
    // The record maps and snapshots of this session's organizers.
    static std::string StateRoot() { return std::string(std::getenv("XDG_STATE_HOME")) + "/organizer-link"; }

    // The organizer and the programs run on shortened time.
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    // Declared after the time scale, so the shortened time is already in effect when the session
    // is built and stays in effect until the session is destroyed.
    Session session;
};

TEST_F(SafeLoad, SecondUpdatingLoadOfAnUnchangedFileSendsNoRecord) {
    simkit::SimProcess organizer({"--personality", "rv"});
    const std::string file = Write("people.vcf", AddressBook(kCards));
    const ProgramRun first = Load(organizer, "download", {"--load", "--update", file});
    EXPECT_EQ(first.exitCode, 0) << first.errors;
    // The first updating Load finds no record map yet, so all 300 cards count as added.
    EXPECT_TRUE(first.errors.find("300 added, 0 changed, 0 unchanged, 0 removed") != std::string::npos) << first.errors;
    const ProgramRun second = Load(organizer, "download", {"--load", "--update", file});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    // The second Load compares the file with the map the first Load left, and all 300 cards match
    // it.
    EXPECT_TRUE(second.errors.find("0 added, 0 changed, 300 unchanged, 0 removed") != std::string::npos)
        << second.errors;

    const simkit::Json record = organizer.Stop();
    // records_put lists every put over the organizer's whole run, so 300 entries in total means
    // the second Load sent none.
    EXPECT_EQ(record["records_put"].size(), kCards) << "the second Load put nothing";
    EXPECT_EQ(record["records"].size(), kCards);
    EXPECT_EQ(record["violations"].size(), 0u);
}

// One case of the edits test: name becomes the test's name, why documents the case, prune adds
// --prune, summary is the expected count line, and recordsAfter is the organizer's record count at
// the end.
struct EditRow {
    const char* name;
    const char* why;
    bool prune;
    const char* summary;
    size_t recordsAfter;
};

class SafeLoadEdits : public SafeLoad, public testing::WithParamInterface<EditRow> {};

// Card 10 renamed (its UID stays), card 20 gone, a card added.
TEST_P(SafeLoadEdits, OnlyTheChangesReachTheOrganizer) {
    const EditRow& row = GetParam();
    simkit::SimProcess organizer({"--personality", "rv"});
    std::vector<Card> cards = AddressBook(kCards);
    ASSERT_EQ(Load(organizer, "download", {"--load", "--update", Write("people.vcf", cards)}).exitCode, 0);
    const simkit::Json before = organizer.Record();
    // Indexes 9 and 19 of the first Load's puts are cards 10 and 20, and these are the ids the
    // organizer assigned to them.
    const long long renamedId = before["records_put"][9]["id"].AsInt();
    const long long goneId = before["records_put"][19]["id"].AsInt();

    cards[9].name = "Renamed";
    cards.erase(cards.begin() + 19);
    cards.push_back({"card-new", "Newcomer", "+1 555 0999"});
    std::vector<std::string> arguments = {"--load", "--update", Write("edited.vcf", cards)};
    // Inserting at position 1 gives "--load --prune --update file".
    if (row.prune) arguments.insert(arguments.begin() + 1, "--prune");
    const ProgramRun edited = Load(organizer, "download", arguments);
    EXPECT_EQ(edited.exitCode, 0) << edited.errors;
    EXPECT_TRUE(edited.errors.find(row.summary) != std::string::npos) << edited.errors;

    const simkit::Json record = organizer.Stop();
    EXPECT_EQ(record["records"].size(), row.recordsAfter);
    const simkit::Json& puts = record["records_put"];
    // The first 300 puts come from the first Load. The second Load adds exactly two: the renamed
    // card, then the new one.
    ASSERT_EQ(puts.size(), kCards + 2) << "the changed card and the new one";
    EXPECT_EQ(puts[kCards]["id_sent"].AsInt(), renamedId) << "replaced by a put with its id";
    EXPECT_EQ(puts[kCards]["id"].AsInt(), renamedId) << "in place";
    const simkit::Json* renamed = RecordWithId(record, renamedId);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ((*renamed)["fields"][1]["text"].AsString(), "Renamed, Ann");
    // The new card is sent with 0xFFFF rather than with any id the organizer gave earlier.
    EXPECT_EQ(puts[kCards + 1]["id_sent"].AsInt(), 0xFFFF) << "the new card is added";
    // Card 20's record survives only without --prune, and only --prune sends the delete command.
    EXPECT_EQ(RecordWithId(record, goneId) != nullptr, !row.prune);
    EXPECT_EQ(HasCommand(record, "delete listed records"), row.prune);
    EXPECT_EQ(record["violations"].size(), 0u);
}

// With 300 cards, one renamed and one gone leaves 298 unchanged. Without prune the organizer holds
// 300 + 1 = 301 records; with prune the gone one is removed, leaving 300.
const EditRow kEditRows[] = {
    {"KeepsTheGoneCard", "without --prune an item gone from the file stays on the organizer", false,
     "1 added, 1 changed, 298 unchanged, 0 removed", kCards + 1},
    {"PrunesTheGoneCard", "--prune removes the record of the item gone from the file", true,
     "1 added, 1 changed, 298 unchanged, 1 removed", kCards},
};
// The test name comes from each row's name field, for example
// Rows/SafeLoadEdits.OnlyTheChangesReachTheOrganizer/PrunesTheGoneCard.
INSTANTIATE_TEST_SUITE_P(Rows, SafeLoadEdits, testing::ValuesIn(kEditRows),
                         [](const testing::TestParamInfo<EditRow>& info) { return std::string(info.param.name); });

// settings is appended to the base settings; an empty string keeps them unchanged.
struct ResumeRow {
    const char* name;
    const char* why;
    const char* settings;
};

class SafeLoadResume : public SafeLoad, public testing::WithParamInterface<ResumeRow> {};

TEST_P(SafeLoadResume, ALoadCutByAHangUpResumesWithOnlyTheRest) {
    session.WriteSettings(std::string("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\n") + GetParam().settings);
    const std::string file = Qdt("people.qdt", AddressBook(kCards));
    simkit::Json cut;
    {
        // The fault hangs up the line at put 150, so porter's Load fails with a port error.
        simkit::SimProcess organizer({"--personality", "rv", "--fault", "hangup-put:150"});
        const ProgramRun broken = Load(organizer, "porter", {"--load", file});
        EXPECT_EQ(broken.exitCode, 1);
        EXPECT_TRUE(broken.errors.find("COM port error") != std::string::npos) << broken.errors;
        organizer.WaitExit(10000);
        // The record is read after the organizer has exited, so it is final.
        cut = organizer.Record();
    }
    ASSERT_EQ(cut["records"].size(), 149u) << "the 150th put never arrived";

    // The same organizer after the cable is back: it holds what it acknowledged, with its ids.
    std::vector<std::string> options = {"--personality", "rv"};
    // A fresh organizer is seeded with each put the cut one acknowledged, using the put body
    // without its first four characters. The key 0x0200 matches the journal and map files named
    // app-0200.
    for (const simkit::Json& put : cut["records_put"].Items())
        options.insert(options.end(), {"--seed", "0x0200:" + put["body"].AsString().substr(4)});
    simkit::SimProcess organizer(options);
    const ProgramRun resumed = Load(organizer, "porter", {"--update", "--load", file});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.errors;
    // Of the 300 cards, the 149 already stored count as unchanged; the other 151 are added.
    EXPECT_TRUE(resumed.errors.find("151 added, 0 changed, 149 unchanged, 0 removed") != std::string::npos)
        << resumed.errors;

    const simkit::Json record = organizer.Stop();
    // This organizer's records_put holds only its own puts, which are the 151 sent on resume.
    EXPECT_EQ(record["records_put"].size(), kCards - 149) << "only the rest";
    ASSERT_EQ(record["records"].size(), kCards);
    const std::multiset<std::string> names = Names(record);
    // 300 distinct names among 300 records means no card was stored twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), kCards) << "none twice";
    EXPECT_EQ(record["violations"].size(), 0u);
}

// With BatchSize 16, put 150 is the sixth record of the tenth batch, which covers records 145 to
// 160, so the hang-up falls inside a batch.
const ResumeRow kResumeRows[] = {
    {"SinglePuts", "each record acknowledged by its own put", ""},
    {"BatchPut", "a batch broken off inside: the ids the organizer gave tell which records it stored",
     "[Link]\nBatchPut=1\nBatchSize=16\n"},
};
INSTANTIATE_TEST_SUITE_P(Rows, SafeLoadResume, testing::ValuesIn(kResumeRows),
                         [](const testing::TestParamInfo<ResumeRow>& info) { return std::string(info.param.name); });

// porter killed mid-Load (no chance to tidy up): the journal already holds every record the
// organizer acknowledged and the snapshot taken before is whole, so a resumed Load sends only
// the rest. The organizer falls silent at the 151st record and stores nothing of it, so the
// kill cannot land between a record stored and its journal line.
TEST_F(SafeLoad, APorterKilledMidLoadLeavesAMapAndSnapshotTheResumeTrusts) {
    const std::string file = Qdt("people.qdt", AddressBook(kCards));
    simkit::Json cut;
    {
        // The organizer stops answering at put 151 instead of hanging up, so porter stays blocked
        // and can be killed while it waits.
        simkit::SimProcess organizer({"--personality", "rv", "--fault", "silence-put:151"});
        session.SetPort(1, organizer.Device());
        // Launch returns while porter keeps running, which lets the test watch the journal and
        // kill porter; Start would wait for it to finish.
        std::optional<platform::Process> porter = session.Launch(Program("porter"), {"--load", file});
        ASSERT_TRUE(porter.has_value());
        // Wait for the journal's 150th line: porter then waits on the silent organizer.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        size_t lines = 0;
        // Polls every 10 ms and recounts from zero each round, looking for app-0200.journal in any
        // folder under maps, for at most two minutes.
        while (lines < 150 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines = 0;
            if (std::filesystem::exists(StateRoot() + "/maps"))
                for (const auto& entry : std::filesystem::recursive_directory_iterator(StateRoot() + "/maps"))
                    if (entry.path().filename() == "app-0200.journal") {
                        const std::string text = platform_test::ReadAll(entry.path());
                        lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
                    }
        }
        // Stopping at fewer than 150 lines means the time ran out before the journal held every
        // acknowledged record.
        ASSERT_EQ(lines, 150u) << "the journal notes each acknowledged record before the next is sent";
        porter->Kill();
        // Wait follows Kill, so porter has exited before the organizer is stopped and its record
        // is read.
        porter->Wait();
        cut = organizer.Stop();
    }
    ASSERT_EQ(cut["records"].size(), 150u);

    std::vector<std::string> options = {"--personality", "rv"};
    for (const simkit::Json& put : cut["records_put"].Items())
        options.insert(options.end(), {"--seed", "0x0200:" + put["body"].AsString().substr(4)});
    simkit::SimProcess organizer(options);
    // Any rvtool command run here talks to the freshly seeded organizer. The snapshot list must
    // show at least one whole snapshot and none marked damaged.
    const ProgramRun listed = Load(organizer, "rvtool", {"snapshots", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_NE(listed.output.find("\"damaged\": false"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("\"damaged\": true"), std::string::npos) << listed.output;

    const ProgramRun resumed = Load(organizer, "porter", {"--update", "--load", file});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.errors;
    // Here the kill left 150 stored, so 150 are unchanged and the other 150 are added.
    EXPECT_NE(resumed.errors.find("150 added, 0 changed, 150 unchanged, 0 removed"), std::string::npos)
        << resumed.errors;
    const simkit::Json record = organizer.Stop();
    ASSERT_EQ(record["records"].size(), kCards);
    const std::multiset<std::string> names = Names(record);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), kCards) << "none twice";
}

TEST_F(SafeLoad, UndoPutsBackExactlyWhatTheOrganizerHeldBefore) {
    // The organizer starts with the records backup image option.
    simkit::SimProcess organizer({"--personality", "rv", "--backup-image", "records"});
    std::vector<Card> cards = AddressBook(5);
    // Snapshot=0 applies only to this first Load; the second Load runs under the base settings
    // again, and undo is expected to return to the state before that second Load.
    session.WriteSettings("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\n[Load]\nSnapshot=0\n");
    ASSERT_EQ(Load(organizer, "porter", {"--load", Qdt("before.qdt", cards)}).exitCode, 0);
    // before holds the organizer's stored records after the first Load. The undo must bring back
    // exactly this list.
    const std::vector<std::string> before = simkit::StoredRecords(organizer.Record());
    ASSERT_EQ(before.size(), 5u);

    session.WriteSettings("[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\n");
    cards[0].tel = "+1 555 0777";
    cards.push_back({"card-new", "Newcomer", "+1 555 0999"});
    const ProgramRun load = Load(organizer, "porter", {"--update", "--load", Qdt("after.qdt", cards)});
    ASSERT_EQ(load.exitCode, 0) << load.errors;
    // Checks that the second Load changed the store, since otherwise matching before after the
    // undo would prove nothing.
    ASSERT_NE(simkit::StoredRecords(organizer.Record()), before);

    const ProgramRun undo = Load(organizer, "rvtool", {"undo", "--yes"});
    EXPECT_EQ(undo.exitCode, 0) << undo.errors;
    const simkit::Json record = organizer.Stop();
    EXPECT_EQ(simkit::StoredRecords(record), before) << "every record, id and field as before the Load";
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(SafeLoad, ASnapshotThatCannotBeWrittenStopsTheLoadBeforeAnyPut) {
    simkit::SimProcess organizer({"--personality", "rv"});
    const std::string file = Qdt("people.qdt", AddressBook(5));
    // The state folder would have to be inside a plain file.
    platform_test::WriteAll(session.Scratch("blocker"), "not a folder");
    // XDG_STATE_HOME now points under a plain file, so no state folder, and so no snapshot, can be
    // created there.
    const platform_test::ScopedEnv state("XDG_STATE_HOME", session.Scratch("blocker") + "/state");
    const ProgramRun run = Load(organizer, "porter", {"--load", file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.find("could not be backed up") != std::string::npos) << run.errors;
    // The error has to name the blocked path so that the user can see where the backup failed.
    EXPECT_TRUE(run.errors.find(session.Scratch("blocker")) != std::string::npos) << "names where: " << run.errors;
    const simkit::Json record = organizer.Stop();
    // Neither a put nor the put command may reach the organizer once the snapshot fails.
    EXPECT_EQ(record["records_put"].size(), 0u);
    EXPECT_FALSE(HasCommand(record, "put records"));
}

TEST_F(SafeLoad, ADamagedRecordMapIsReportedAndTheLoadAdds) {
    simkit::SimProcess organizer({"--personality", "rv"});
    const std::string file = Qdt("people.qdt", AddressBook(5));
    ASSERT_EQ(Load(organizer, "porter", {"--update", "--load", file}).exitCode, 0);
    std::vector<std::string> maps;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(StateRoot() + "/maps"))
        if (entry.path().filename() == "app-0200.map") maps.push_back(entry.path());
    // One updating Load leaves exactly one map file for the application.
    ASSERT_EQ(maps.size(), 1u);
    std::string text = platform_test::ReadAll(maps[0]);
    // Replaces the first letter of the first Person003 in the map with Q, changing its bytes
    // without changing its length, so the map fails its checksum.
    text[text.find("Person003")] = 'Q';
    platform_test::WriteAll(maps[0], text);

    const ProgramRun damaged = Load(organizer, "porter", {"--update", "--load", file});
    EXPECT_EQ(damaged.exitCode, 0) << damaged.errors;
    EXPECT_TRUE(damaged.errors.find("is damaged (app-0200.map fails its checksum); it is not used: every record is "
                                    "added") != std::string::npos)
        << damaged.errors;
    // The damaged map is ignored, so the 5 cards are added again even though the organizer already
    // holds them.
    EXPECT_TRUE(damaged.errors.find("5 added, 0 changed, 0 unchanged, 0 removed") != std::string::npos)
        << damaged.errors;
    // The map is whole again for the next Load.
    const ProgramRun after = Load(organizer, "porter", {"--update", "--load", file});
    // The damaged Load rewrote the map, so this Load finds all 5 unchanged.
    EXPECT_TRUE(after.errors.find("0 added, 0 changed, 5 unchanged, 0 removed") != std::string::npos) << after.errors;
    // The first Load's 5 records plus the 5 added again make 10.
    EXPECT_EQ(organizer.Stop()["records"].size(), 10u);
}

TEST_F(SafeLoad, ItemKeysThatDoNotFitTheFileAreReportedAndLeftAside) {
    simkit::SimProcess organizer({"--personality", "rv"});
    const std::string file = Qdt("people.qdt", AddressBook(5));
    // Two keys for a file of five cards: the counts do not match.
    platform_test::WriteAll(session.Scratch("keys"), "uid:1\nuid:2\n");
    const ProgramRun run =
        Load(organizer, "porter", {"--update", "--item-keys", session.Scratch("keys"), "--load", file});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The mismatch is reported, the keys are left aside, and the Load still runs, adding all five
    // cards.
    EXPECT_TRUE(run.errors.find("2 keys for 5 data lines") != std::string::npos) << run.errors;
    EXPECT_TRUE(run.errors.find("5 added") != std::string::npos) << run.errors;
    EXPECT_EQ(organizer.Stop()["records"].size(), 5u);
}

}  // namespace
