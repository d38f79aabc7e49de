// The snapshot list as rvtool gives it to the window, and the lines the window shows.
#include "porter/snapshot_list.hpp"

#include <gtest/gtest.h>

namespace {

// Any input that is not one complete JSON array of objects, each with a name, gives no result.
// That includes the table form, truncated text, trailing content, a cut escape and empty output.
// Unknown members are skipped, but the ten-deep nesting is refused.
TEST(SnapshotListTest, ReadsTheToolsArrayAndRefusesAnythingElse) {
    struct Case {
        const char* why;
        const char* json;
        bool readable;
        size_t count;
    } cases[] = {
        {"nothing taken yet", "[]\n", true, 0},
        {"a sound and a damaged one",
         "[{\"name\": \"rv-9200-1a/20261217-230501\", \"organizer\": \"rv-9200-1a\", \"damaged\": false, "
         "\"time\": \"2026-12-17 23:05:01\", \"model\": \"0x9200\", \"applications\": \"contacts\", \"size\": 4096, "
         "\"counts\": \"contacts: 300 added\"},\n"
         " {\"name\": \"rv-9200-1a/20261216-100000\", \"organizer\": \"rv-9200-1a\", \"damaged\": true, "
         "\"reason\": \"backup.img: the image is damaged\"}]\n",
         true, 2},
        {"members it does not know are passed over", "[{\"name\": \"a/b\", \"extra\": [1, {\"x\": null}]}]", true, 1},
        {"an entry without a name cannot be restored", "[{\"time\": \"2026-12-17 23:05:01\"}]", false, 0},
        {"the table, not JSON", "NAME  TIME\nrv/1  2026-12-17\n", false, 0},
        {"cut short", "[{\"name\": \"a/b\"", false, 0},
        {"something after the array", "[] []", false, 0},
        {"an escape cut short", "[{\"name\": \"a\\u00\"}]", false, 0},
        {"nested past any sense", "[{\"name\": \"a\", \"x\": [[[[[[[[[[1]]]]]]]]]]}]", false, 0},
        {"empty output", "", false, 0},
    };
    for (const Case& c : cases) {
        std::optional<std::vector<porter::SnapshotEntry>> entries = porter::ParseSnapshotList(c.json);
        // Whether a result exists is compared first; the count is checked only when parsing
        // succeeded.
        EXPECT_EQ(entries.has_value(), c.readable) << c.why;
        if (entries) {
            EXPECT_EQ(entries->size(), c.count) << c.why;
        }
    }
}

TEST(SnapshotListTest, EntriesKeepTheirFieldsAndShowAsOneLine) {
    auto entries = porter::ParseSnapshotList(
        "[{\"name\": \"rv-9200-1a/20261217-230501\", \"organizer\": \"rv-9200-1a\", \"damaged\": false, "
        "\"time\": \"2026-12-17 23:05:01\", \"applications\": \"contacts,memos\", \"counts\": \"M\\u00fcller "
        "\\\"x\\\"\"},"
        "{\"name\": \"rv-9200-2b/20261217-220000\", \"organizer\": \"rv-9200-2b\", \"damaged\": false, "
        "\"time\": \"2026-12-17 22:00:00\", \"applications\": \"all\", \"counts\": \"\"},"
        "{\"name\": \"rv-9200-1a/20261216-100000\", \"organizer\": \"rv-9200-1a\", \"damaged\": true, "
        "\"reason\": \"backup.img: the image is damaged\"}]");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    const porter::SnapshotEntry& first = (*entries)[0];
    EXPECT_EQ(first.name, "rv-9200-1a/20261217-230501");
    EXPECT_EQ(first.counts, "M\xfcller \"x\"") << "single-byte text as the suite writes it";
    EXPECT_FALSE(first.damaged);
    EXPECT_TRUE((*entries)[2].damaged);
    // A sound entry joins time, organizer, applications and counts with three spaces.
    EXPECT_EQ(porter::SnapshotLine(first), "2026-12-17 23:05:01   rv-9200-1a   contacts,memos   M\xfcller \"x\"");
    // Empty counts add nothing, not even a trailing separator.
    EXPECT_EQ(porter::SnapshotLine((*entries)[1]), "2026-12-17 22:00:00   rv-9200-2b   all");
    // A damaged entry shows its name and reason in place of the time columns.
    EXPECT_EQ(porter::SnapshotLine((*entries)[2]),
              "rv-9200-1a/20261216-100000   damaged: backup.img: the image is damaged");

    // Undo asks about the newest of each organizer: the list is newest first.
    std::vector<porter::SnapshotEntry> newest = porter::NewestPerOrganizer(*entries);
    // Three entries become two. The older rv-9200-1a snapshot is dropped because an earlier entry
    // of that organizer was already taken, so the input's order decides which entry counts as
    // newest.
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].name, "rv-9200-1a/20261217-230501");
    EXPECT_EQ(newest[1].name, "rv-9200-2b/20261217-220000");
}

}  // namespace
