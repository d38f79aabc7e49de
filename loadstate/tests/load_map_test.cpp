// The record map on disk: what a Load notes survives a crash, a torn journal line is left out,
// and a damaged map is reported and read as empty rather than trusted.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "loadstate/load_map.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace loadstate {
namespace {

// The same code appears as "0200" in the file names that the damage reasons check.
constexpr uint16_t kContacts = 0x0200;

// Each test gets its own temporary folder. The map folder under it is not created until Begin.
class LoadMapTest : public ::testing::Test {
protected:
    std::string Folder() const { return folder_.Path() + "/maps/rv-9200-0"; }

    // A map as a Load leaves it when the program dies after three puts and a removal:
    // written to its journal only.
    void NoteWithoutSaving() {
        LoadMap map(Folder(), kContacts);
        std::string reason;
        ASSERT_TRUE(map.Begin(&reason)) << reason;
        ASSERT_TRUE(map.NotePut("uid:a", {1, 0xA}, &reason)) << reason;
        ASSERT_TRUE(map.NotePut("uid:b", {2, 0xB}, &reason)) << reason;
        ASSERT_TRUE(map.NotePut("uid:c", {3, 0xC}, &reason)) << reason;
        ASSERT_TRUE(map.NoteRemoved("uid:b", &reason)) << reason;
    }

    platform::PrivateTempFolder folder_;
};

TEST_F(LoadMapTest, NoMapReadsEmptyWithoutProblem) {
    const LoadMap map(Folder(), kContacts);
    EXPECT_TRUE(map.Items().empty());
    EXPECT_EQ(map.Problem(), "");
}

TEST_F(LoadMapTest, JournalAloneCarriesEveryAcknowledgedChange) {
    NoteWithoutSaving();
    const LoadMap map(Folder(), kContacts);
    EXPECT_EQ(map.Problem(), "");
    EXPECT_EQ(map.Items(), (LoadMap::Entries{{"uid:a", {1, 0xA}}, {"uid:c", {3, 0xC}}}));
}

// After Save the journal is empty and the map file alone holds the entries. A second application
// code reads its own, still empty, map.
TEST_F(LoadMapTest, SaveFoldsTheJournalIntoTheMapFile) {
    NoteWithoutSaving();
    {
        LoadMap map(Folder(), kContacts);
        std::string reason;
        ASSERT_TRUE(map.Save(&reason)) << reason;
        EXPECT_EQ(platform_test::ReadAll(map.JournalPath()), "");
    }
    const LoadMap again(Folder(), kContacts);
    EXPECT_EQ(again.Items(), (LoadMap::Entries{{"uid:a", {1, 0xA}}, {"uid:c", {3, 0xC}}}));
    EXPECT_TRUE(LoadMap(Folder(), 0x0110).Items().empty()) << "each application has its own map";
}

// The appended line has no newline, and it is dropped without a problem being reported.
TEST_F(LoadMapTest, TornLastJournalLineIsLeftOut) {
    NoteWithoutSaving();
    const std::string journal = LoadMap(Folder(), kContacts).JournalPath();
    std::string text = platform_test::ReadAll(journal);
    // A crash in the middle of writing the put of "uid:d".
    text += "put 0004 000000000000000D uid:d 12";
    platform_test::WriteAll(journal, text);
    const LoadMap map(Folder(), kContacts);
    EXPECT_EQ(map.Problem(), "");
    EXPECT_EQ(map.Items().size(), 2u);
    EXPECT_EQ(map.Find("uid:d"), nullptr);
}

// Both puts use record id 7, so the second moves the id to the new key and drops "uid:old".
// Replaying the journal gives the same result.
TEST_F(LoadMapTest, APutTakesTheIdFromTheKeyThatHeldIt) {
    LoadMap map(Folder(), kContacts);
    std::string reason;
    ASSERT_TRUE(map.Begin(&reason)) << reason;
    ASSERT_TRUE(map.NotePut("uid:old", {7, 1}, &reason));
    ASSERT_TRUE(map.NotePut("uid:new", {7, 2}, &reason));
    EXPECT_EQ(map.Items(), (LoadMap::Entries{{"uid:new", {7, 2}}}))
        << "a removal by the old key would hit the new record";
    EXPECT_EQ(LoadMap(Folder(), kContacts).Items(), map.Items()) << "replayed alike";
}

// The key holds a space, a newline, '%', a tab and a NUL, and the hash is the largest 64-bit
// value. Both must survive the journal and then the saved map file.
TEST_F(LoadMapTest, KeysWithAnyBytesSurvive) {
    const std::string key = std::string("uid:x y\n%\t\0z", 12);
    {
        LoadMap map(Folder(), kContacts);
        std::string reason;
        ASSERT_TRUE(map.Begin(&reason));
        ASSERT_TRUE(map.NotePut(key, {9, 0xFFFFFFFFFFFFFFFFULL}, &reason));
    }
    ASSERT_NE(LoadMap(Folder(), kContacts).Find(key), nullptr) << "from the journal";
    {
        LoadMap map(Folder(), kContacts);
        std::string reason;
        ASSERT_TRUE(map.Save(&reason));
    }
    const LoadMap map(Folder(), kContacts);
    ASSERT_NE(map.Find(key), nullptr) << "from the map file";
    EXPECT_EQ(map.Find(key)->hash, 0xFFFFFFFFFFFFFFFFULL);
}

// Each damage must be reported with its exact text, and none of the damaged data may be used.
// Damage inside the journal counts only before its last line, unlike the torn last line above.
TEST_F(LoadMapTest, DamageIsReportedAndNothingOfItIsUsed) {
    struct Case {
        const char* why;
        bool inJournal;
        std::string (*damage)(std::string);
        const char* reason;
    };
    const Case cases[] = {
        {"a byte of the map changed", false,
         [](std::string t) {
             // Turns the 'u' of the first "uid:a" into 'U', one changed byte.
             t[t.find("uid:a")] = 'U';
             return t;
         },
         "app-0200.map fails its checksum"},
        {"the map cut short", false, [](std::string t) { return t.substr(0, t.size() / 2); },
         "app-0200.map is cut short"},
        {"not a map at all", false, [](std::string) { return std::string("hello\n"); },
         "app-0200.map does not start as a record map"},
        {"a journal line changed before its last", true,
         [](std::string t) {
             t[t.find("uid:a")] = 'U';
             return t;
         },
         "app-0200.journal line 1 fails its check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        {
            LoadMap map(Folder(), kContacts);
            std::string reason;
            ASSERT_TRUE(map.Begin(&reason));
            ASSERT_TRUE(map.NotePut("uid:a", {1, 0xA}, &reason));
            ASSERT_TRUE(map.NotePut("uid:b", {2, 0xB}, &reason));
            // Journal cases stop before Save, so the damage lands in the journal and not in a map
            // file.
            if (!c.inJournal) {
                ASSERT_TRUE(map.Save(&reason));
            }
        }
        const LoadMap written(Folder(), kContacts);
        const std::string path = c.inJournal ? written.JournalPath() : written.MapPath();
        platform_test::WriteAll(path, c.damage(platform_test::ReadAll(path)));

        LoadMap damaged(Folder(), kContacts);
        EXPECT_EQ(damaged.Problem(), c.reason);
        EXPECT_TRUE(damaged.Items().empty());
        // The next Load starts a clean map in its place.
        std::string reason;
        // A fresh Begin after damage starts a clean map that reads without a problem.
        ASSERT_TRUE(damaged.Begin(&reason)) << reason;
        ASSERT_TRUE(damaged.NotePut("uid:c", {3, 0xC}, &reason));
        const LoadMap after(Folder(), kContacts);
        EXPECT_EQ(after.Problem(), "");
        EXPECT_EQ(after.Items(), (LoadMap::Entries{{"uid:c", {3, 0xC}}}));
        // Removes both files, so the next case starts without a map.
        platform::DeleteFile(after.MapPath());
        platform::DeleteFile(after.JournalPath());
    }
}

// A plain file stands where the maps folder must go, so the folder cannot be created. Begin must
// fail with a reason naming the folder, and NotePut must fail as well.
TEST_F(LoadMapTest, AFolderThatCannotBeMadeIsAReasonNotACrash) {
    platform_test::WriteAll(folder_.Path() + "/maps", "a file where the folder goes");
    LoadMap map(Folder(), kContacts);
    std::string reason;
    EXPECT_FALSE(map.Begin(&reason));
    EXPECT_NE(reason.find(Folder()), std::string::npos) << reason;
    EXPECT_FALSE(map.NotePut("uid:a", {1, 1}, &reason)) << "no journal to write to";
}

}  // namespace
}  // namespace loadstate
