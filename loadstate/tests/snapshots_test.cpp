// Snapshot folders: written whole, listed newest first, checked whole, the newest kept, and
// leftovers of a crash cleaned up.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "ksc.h"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "platform_test/support.hpp"

using namespace loadstate;

namespace {

namespace fs = std::filesystem;

// A fixed organizer key shaped like the output of OrganizerKey, so the safe-name checks accept it
// and every test writes under the same folder.
constexpr const char* kOrganizer = "rv-9200-0badcafe";

class Snapshots : public ::testing::Test {
protected:
    // Each test gets its own home, so the state, snapshot and map folders start out empty.
    platform_test::ScopedHome home_;

    // The default keep of 10 is larger than any test writes, so snapshots are only removed in
    // tests that pass a smaller keep.
    static SnapshotRequest Request(int keep = 10) {
        SnapshotRequest request;
        request.organizer = kOrganizer;
        request.model = 0x9200;
        request.applications = {KSC_APP_CONTACTS, KSC_APP_SCHEDULE};
        request.keep = keep;
        return request;
    }
    // Two blocks of fill bytes, one of 2048 and one of 100. The fill character lets a test build a
    // different image of the same size.
    static BackupImage Image(const std::string& date, char fill = 'r') {
        BackupImage image;
        image.date = date;
        image.firstWord = 2;
        image.blocks = {std::string(2048, fill), std::string(100, fill)};
        return image;
    }
    // A static helper cannot use ASSERT, so a failed write is reported through EXPECT and the path
    // is still returned, possibly empty.
    static std::string Write(const std::string& date, int keep = 10) {
        SnapshotResult result = WriteSnapshot(Request(keep), Image(date));
        EXPECT_TRUE(result.ok) << result.reason;
        return result.path;
    }
    // The error is ignored, so a missing folder gives an empty list. Tests rely on this to check
    // that nothing was left behind.
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string OrganizerFolder() { return SnapshotsRoot() + "/" + kOrganizer; }
};

TEST_F(Snapshots, WrittenWholeAndReadBackWithTheirMetadataAndMap) {
    fs::create_directories(MapFolder(kOrganizer) + "/sub");
    platform_test::WriteAll(MapFolder(kOrganizer) + "/contacts.map", "uid-1 17\n");
    platform_test::WriteAll(MapFolder(kOrganizer) + "/sub/more", "x");

    std::string path = Write("20261217230501");
    // The folder is named after the image's 14-digit time, with a hyphen added after its eighth
    // digit.
    EXPECT_EQ(path, OrganizerFolder() + "/20261217-230501");
    EXPECT_EQ(Entries(path), (std::vector<std::string>{"backup.img", "maps", "snapshot.ini"}));
    EXPECT_EQ(platform_test::ReadAll(path + "/maps/contacts.map"), "uid-1 17\n");
    EXPECT_EQ(platform_test::ReadAll(path + "/maps/sub/more"), "x");
    EXPECT_EQ(Entries(OrganizerFolder()), std::vector<std::string>{"20261217-230501"}) << "no hidden folder left";

    // The outcome is written into the snapshot after it was taken, and it must read back
    // unchanged.
    ASSERT_TRUE(NoteSnapshotOutcome(path, "contacts: 300 added"));
    SnapshotInfo info = ReadSnapshot(path);
    EXPECT_FALSE(info.damaged) << info.reason;
    EXPECT_EQ(info.name, std::string(kOrganizer) + "/20261217-230501");
    EXPECT_EQ(info.organizer, kOrganizer);
    EXPECT_EQ(info.model, 0x9200u);
    EXPECT_EQ(info.applications, (std::vector<uint16_t>{KSC_APP_CONTACTS, KSC_APP_SCHEDULE}));
    EXPECT_EQ(info.imageSize, fs::file_size(path + "/backup.img"));
    EXPECT_EQ(info.outcome, "contacts: 300 added");
    // SnapshotPathOf turns the name from the metadata back into the folder under SnapshotsRoot.
    EXPECT_EQ(SnapshotPathOf(info.name), path);
}

TEST_F(Snapshots, ACopyElsewhereStillBelongsToItsOrganizer) {
    std::string path = Write("20261217230501");
    const std::string copy = home_.Path() + "/usb stick/20261217-230501";
    fs::create_directories(copy);
    fs::copy(path, copy, fs::copy_options::recursive);
    // The organizer and name come from the metadata, not from where the folder sits. A trailing
    // slash is accepted, and path is returned without it.
    SnapshotInfo info = ReadSnapshot(copy + "/");
    EXPECT_FALSE(info.damaged) << info.reason;
    EXPECT_EQ(info.organizer, kOrganizer);
    EXPECT_EQ(info.name, std::string(kOrganizer) + "/20261217-230501");
    EXPECT_EQ(info.path, copy);
}

TEST_F(Snapshots, AnOrganizerWithoutAMapGetsAnEmptyMapsFolder) {
    std::string path = Write("20261217230501");
    EXPECT_TRUE(fs::is_directory(path + "/maps"));
    EXPECT_TRUE(Entries(path + "/maps").empty());
    EXPECT_FALSE(ReadSnapshot(path).damaged);
}

TEST_F(Snapshots, ListedNewestFirstWithTwoInOneSecondApart) {
    Write("20261217230501");
    // A second snapshot in the same second gets a "-2" suffix instead of replacing the first, and
    // it is listed ahead of the first as the newer one.
    Write("20261217230501");
    Write("20261217230459");
    Write("20261218000000");
    std::vector<std::string> times;
    for (const SnapshotInfo& info : ListSnapshots(kOrganizer)) times.push_back(info.time);
    EXPECT_EQ(times,
              (std::vector<std::string>{"20261218-000000", "20261217-230501-2", "20261217-230501", "20261217-230459"}));
    EXPECT_EQ(ListSnapshots().size(), 4u) << "every organizer's";
    EXPECT_TRUE(ListSnapshots("rv-9201-00000000").empty());
    // A name that is not safe lists nothing, rather than reading some other folder.
    EXPECT_TRUE(ListSnapshots("../snapshots").empty()) << "a name that leads elsewhere lists nothing";
}

// Once the older ones of a second were removed, the next one of that second must still sort
// as the newest, or keeping the newest would remove the one just taken.
TEST_F(Snapshots, OneTakenAfterOthersOfItsSecondWereRemovedIsTheNewestAndKept) {
    Write("20261217230501");
    Write("20261217230501");
    // The three writes get no suffix, then -2, then -3. Because the third write keeps 2, the
    // oldest is removed, leaving -2 and -3.
    const std::string third = Write("20261217230501", 2);
    EXPECT_EQ(Entries(OrganizerFolder()), (std::vector<std::string>{"20261217-230501-2", "20261217-230501-3"}));
    // With two entries left, counting them would give -3 again. The expected -4 means the next
    // number is taken above the highest suffix present, so keeping only 1 removes the older
    // entries and keeps this one.
    const std::string fourth = Write("20261217230501", 1);
    EXPECT_EQ(fourth, OrganizerFolder() + "/20261217-230501-4");
    EXPECT_NE(fourth, third);
    EXPECT_EQ(Entries(OrganizerFolder()), std::vector<std::string>{"20261217-230501-4"});
}

TEST_F(Snapshots, OnlyTheNewestAreKept) {
    // Five writes each keep 3: after each write at most the three newest are left, which is the
    // last three seconds here.
    for (int second = 10; second < 15; ++second) Write("202612172300" + std::to_string(second), 3);
    std::vector<std::string> times;
    for (const SnapshotInfo& info : ListSnapshots(kOrganizer)) times.push_back(info.time);
    EXPECT_EQ(times, (std::vector<std::string>{"20261217-230014", "20261217-230013", "20261217-230012"}));
    // A keep of 0 still leaves the snapshot just written.
    Write("20261217230100", 0);
    EXPECT_EQ(ListSnapshots(kOrganizer).size(), 1u) << "at least the new one is kept";
}

TEST_F(Snapshots, ALeftoverOfACrashIsRemovedByTheNextAndNeverListed) {
    Write("20261217230000");
    // A hidden unfinished folder like one a crashed write would leave: it is not listed, and the
    // next write removes it.
    fs::create_directories(OrganizerFolder() + "/.unfinished-abc123/maps");
    platform_test::WriteAll(OrganizerFolder() + "/.unfinished-abc123/backup.img", "half");
    EXPECT_EQ(ListSnapshots(kOrganizer).size(), 1u);
    Write("20261217230100");
    EXPECT_EQ(Entries(OrganizerFolder()), (std::vector<std::string>{"20261217-230000", "20261217-230100"}));
}

TEST_F(Snapshots, DamageIsFoundAndNamed) {
    struct Row {
        const char* why;
        void (*damage)(const std::string& path);
        const char* reasonPart;
    };
    // Each row damages a freshly written snapshot in one way and names a piece of text the reason
    // must contain.
    const Row rows[] = {
        {"a bit of the image flipped",
         [](const std::string& p) {
             std::string bytes = platform_test::ReadAll(p + "/backup.img");
             // One bit is flipped near the end, so the size stays the same and only the checksum
             // can notice.
             bytes[bytes.size() - 5] ^= 0x10;
             platform_test::WriteAll(p + "/backup.img", bytes);
         },
         "damaged"},
        {"the image cut short",
         [](const std::string& p) {
             std::string bytes = platform_test::ReadAll(p + "/backup.img");
             platform_test::WriteAll(p + "/backup.img", bytes.substr(0, bytes.size() / 2));
         },
         "truncated"},
        {"the image gone", [](const std::string& p) { fs::remove(p + "/backup.img"); }, "backup.img cannot be read"},
        {"another valid image put in its place",
         [](const std::string& p) {
             // This image is well-formed on its own but does not match the size or checksum
             // recorded in the metadata.
             platform_test::WriteAll(p + "/backup.img", EncodeImage(BackupImage{0x9200, 1, "20200101000000", {"x"}}));
         },
         "size or checksum"},
        {"the metadata gone", [](const std::string& p) { fs::remove(p + "/snapshot.ini"); }, "snapshot.ini is missing"},
        {"the metadata without its checksum",
         [](const std::string& p) {
             platform_test::WriteAll(p + "/snapshot.ini", "[Snapshot]\nOrganizer=rv-9200-0badcafe\n");
         },
         "incomplete"},
        {"the metadata naming a path for its organizer",
         [](const std::string& p) {
             std::string text = platform_test::ReadAll(p + "/snapshot.ini");
             // 16 is the length of kOrganizer, so the whole key is replaced by a path that leads
             // out of the folder.
             text.replace(text.find("rv-9200-0badcafe"), 16, "../../../etc");
             platform_test::WriteAll(p + "/snapshot.ini", text);
         },
         "names no organizer"},
        {"the maps folder gone", [](const std::string& p) { fs::remove_all(p + "/maps"); }, "maps/ is missing"},
    };
    for (const Row& row : rows) {
        std::string path = Write("20261217230000");
        row.damage(path);
        SnapshotInfo info = ReadSnapshot(path);
        EXPECT_TRUE(info.damaged) << row.why;
        EXPECT_NE(info.reason.find(row.reasonPart), std::string::npos) << row.why << ": " << info.reason;
        std::vector<SnapshotInfo> listed = ListSnapshots(kOrganizer);
        // A damaged snapshot still appears in the listing, flagged as damaged, rather than
        // disappearing.
        ASSERT_EQ(listed.size(), 1u) << row.why << ": a damaged snapshot is still listed";
        EXPECT_TRUE(listed[0].damaged) << row.why;
        // A null handle is given, so the damage must be refused before the link would ever be
        // used.
        EXPECT_FALSE(RestoreSnapshot(nullptr, info, {}).ok) << row.why << ": never restored";
        // Removing the snapshot lets the next row write the same name and again list exactly one.
        fs::remove_all(path);
    }
}

TEST_F(Snapshots, AFolderThatCannotBeWrittenFailsWithItsNameAndLeavesNothing) {
    struct Row {
        const char* why;
        // Root ignores permission bits, so a read-only folder blocks only an ordinary user.
        bool asRoot;  // whether the row holds for a user who may write anywhere
        void (*block)();
        const char* reason;
    };
    const Row rows[] = {
        {"the organizer's folder is read-only", false,
         [] {
             fs::create_directories(OrganizerFolder());
             // 0500 allows reading and entering but not creating entries, so the new snapshot
             // folder cannot be made.
             chmod(OrganizerFolder().c_str(), 0500);
         },
         "Permission denied"},
        {"a file stands where the snapshots folder would be", true,
         [] {
             fs::create_directories(StateRoot());
             platform_test::WriteAll(SnapshotsRoot(), "");
         },
         "Not a directory"},
    };
    for (const Row& row : rows) {
        // Rows that depend on permission bits are skipped when the effective user is root.
        if (!row.asRoot && geteuid() == 0) continue;
        row.block();
        SnapshotResult result = WriteSnapshot(Request(), Image("20261217230000"));
        // Write permission is restored before the checks, so that Entries and remove_all below
        // work even when an expectation fails.
        chmod(OrganizerFolder().c_str(), 0700);
        EXPECT_FALSE(result.ok) << row.why;
        // The reason must start with the snapshots root and also carry the system's own message
        // for the failure.
        EXPECT_EQ(result.reason.rfind("cannot write " + SnapshotsRoot(), 0), 0u) << row.why << ": " << result.reason;
        EXPECT_NE(result.reason.find(row.reason), std::string::npos) << row.why << ": " << result.reason;
        EXPECT_TRUE(Entries(OrganizerFolder()).empty()) << row.why;
        // Clearing the whole state root gives the next row a fresh start.
        fs::remove_all(StateRoot());
    }
}

TEST_F(Snapshots, OrganizerNamesThatLeadElsewhereAreRefused) {
    SnapshotRequest request = Request();
    request.organizer = "../../etc";
    // A name that leads elsewhere is refused before anything is created, not even the snapshots
    // root.
    SnapshotResult result = WriteSnapshot(request, Image("20261217230000"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("cannot name"), std::string::npos) << result.reason;
    EXPECT_FALSE(fs::exists(SnapshotsRoot()));
    // SnapshotPathOf gives an empty path for names that would step out of the snapshots folder,
    // whether in the organizer part or the time part.
    EXPECT_EQ(SnapshotPathOf("../x/20261217-230000"), "");
    EXPECT_EQ(SnapshotPathOf("rv-9200-0badcafe/.."), "");
}

TEST_F(Snapshots, TheOutcomeIsNotedOnlyOnASnapshot) {
    // Noting an outcome on something that is not a snapshot fails and creates no folder.
    EXPECT_FALSE(NoteSnapshotOutcome(home_.Path() + "/nowhere", "contacts: 1 added"));
    EXPECT_FALSE(fs::exists(home_.Path() + "/nowhere"));
    std::string path = Write("20261217230000");
    // The refused value leaves the outcome empty, as the read below shows.
    EXPECT_FALSE(NoteSnapshotOutcome(path, "two\nlines")) << "a line break would end the metadata's value";
    EXPECT_TRUE(ReadSnapshot(path).outcome.empty());
}

}  // namespace
