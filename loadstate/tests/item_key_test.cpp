// Item keys from converted records, their numbering, the key file's escapes and its checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loadstate/item_key.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace loadstate {
namespace {

// A record whose fields are the given byte strings.
struct TestRecord {
    // The fields point into this object's own strings and record_ points at fields_. A record must
    // therefore stay where it was built and must not be copied or moved, and texts_ must be filled
    // before the pointers are taken.
    explicit TestRecord(std::vector<std::string> texts) : texts_(std::move(texts)) {
        for (std::string& text : texts_)
            fields_.push_back(KSCFIELD{KSC_FIELD_SIZE, static_cast<uint32_t>(text.size()), text.data()});
        record_ = KSCDBREC{KSC_DBREC_SIZE, static_cast<uint32_t>(fields_.size()), KSC_NEW_RECORD_ID, fields_.data()};
    }
    const KSCDBREC& Record() const { return record_; }

private:
    std::vector<std::string> texts_;
    std::vector<KSCFIELD> fields_;
    KSCDBREC record_{};
};

// Each key starts with its kind. A contact uses its name, a tab and its first number without the
// "H:" prefix. A schedule entry uses its start bytes as hex. An anniversary keeps only its text.
TEST(ItemKey, RecordKeysFollowTheApplicationsLayout) {
    struct Case {
        const char* why;
        uint16_t application;
        std::vector<std::string> fields;
        std::string key;
    };
    const Case cases[] = {
        {"a contact: its name and the first number without its prefix",
         KSC_APP_CONTACTS,
         {"\x01", "Doe, Jane", "H:0123\tB:0456", "E1:j@x", ""},
         "contact:Doe, Jane\t0123"},
        {"a contact of the second TEL application keys alike",
         KSC_APP_CONTACTS_2,
         {"\x01", "Doe, Jane", "M:0999", "", ""},
         "contact:Doe, Jane\t0999"},
        {"a contact without numbers", KSC_APP_CONTACTS, {"\x01", "Solo", "", "", ""}, "contact:Solo\t"},
        {"a schedule entry: the start bytes as hex and the text",
         KSC_APP_SCHEDULE,
         {"\x01", std::string("\x20\x26\x12\x17\x09\x00\xFF\xFF", 8), "Meeting"},
         "event:202612170900FFFF\tMeeting"},
        {"an anniversary: its text alone, so a moved day replaces it",
         KSC_APP_ANNIVERSARY,
         {"\x01", std::string("\x12\x24", 2), "Party"},
         "text:Party"},
        {"a memo: title and text", KSC_APP_MEMO, {"\x01", "Title", "Body"}, "text:Title\tBody"},
    };
    for (const Case& c : cases) {
        TestRecord record(c.fields);
        EXPECT_EQ(KeyFromRecord(c.application, record.Record()), c.key) << c.why;
    }
}

// Shows that the hash depends on the field borders as well as the bytes: "ab","c" differs from
// "a","bc", and a trailing empty field changes it.
TEST(ItemKey, RecordHashSeesEveryByteAndTheFieldBorders) {
    const TestRecord base({"\x01", "ab", "c"});
    EXPECT_EQ(RecordHash(base.Record()), RecordHash(TestRecord({"\x01", "ab", "c"}).Record())) << "stable";
    EXPECT_NE(RecordHash(base.Record()), RecordHash(TestRecord({"\x01", "ab", "d"}).Record())) << "a byte changed";
    EXPECT_NE(RecordHash(base.Record()), RecordHash(TestRecord({"\x01", "a", "bc"}).Record()))
        << "the same bytes split otherwise";
    EXPECT_NE(RecordHash(base.Record()), RecordHash(TestRecord({"\x01", "ab", "c", ""}).Record()))
        << "an empty field more";
}

// The first copy of a key keeps its name, and later ones take the next number not already present.
TEST(ItemKey, RepeatedKeysAreNumberedInOrder) {
    std::vector<std::string> keys = {"a", "b", "a", "a", "b#2", "b"};
    NumberRepeatedKeys(keys);
    // "b#2" came from the source: the second "b" takes the next number free.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a#2", "a#3", "b#2", "b#3"}));
}

// The key holds CR, LF, a tab, a space, '%', DEL and a high byte. None of CR, LF, tab or space may
// stay in the escaped line. Broken escapes are a '%' at the end, one hex digit, and a non-hex
// digit.
TEST(ItemKey, EscapesRoundTripAndBrokenOnesAreRefused) {
    const std::string key = std::string("UID:50% \r\nx\t\x7F\xE9", 14);
    const std::string line = EscapeKey(key);
    EXPECT_EQ(line.find_first_of("\r\n\t "), std::string::npos);
    EXPECT_EQ(UnescapeKey(line), key);
    for (const char* broken : {"50%", "50%4", "%G0"}) EXPECT_FALSE(UnescapeKey(broken)) << broken;
}

// Keys are used only when the file ends with a newline, every escape decodes, and the line count
// equals dataLines. An empty line is an empty key, and "%25" decodes to '%'.
TEST(ItemKey, KeyFileIsUsedOnlyWhenWholeAndOfTheRightLength) {
    platform::PrivateTempFolder folder;
    const std::string path = folder.FilePath("keys");
    struct Case {
        const char* why;
        std::string content;
        size_t dataLines;
        bool used;
    };
    const Case cases[] = {
        {"one key per data line", "uid:1\n\nuid%253\n", 3, true},
        {"a key fewer than data lines", "uid:1\nuid:2\n", 3, false},
        {"a key more than data lines", "uid:1\nuid:2\n", 1, false},
        {"the last line cut short", "uid:1\nuid:2", 2, false},
        {"a broken escape", "uid:%Z1\n", 1, false},
        {"an empty file for no data line", "", 0, true},
    };
    for (const Case& c : cases) {
        platform_test::WriteAll(path, c.content);
        const ItemKeys read = ReadItemKeys(path, c.dataLines);
        EXPECT_EQ(read.problem.empty(), c.used) << c.why << ": " << read.problem;
        // A refused file yields no keys at all, never a partial list.
        EXPECT_EQ(read.keys.size(), c.used ? c.dataLines : 0) << c.why;
        if (!c.used) {
            EXPECT_NE(read.problem.find(path), std::string::npos) << "names the file: " << c.why;
        }
    }
    platform_test::WriteAll(path, "uid:1\n\nuid%253\n");
    EXPECT_EQ(ReadItemKeys(path, 3).keys, (std::vector<std::string>{"uid:1", "", "uid%3"}));
    // A missing file is reported even when no data lines expect keys.
    EXPECT_FALSE(ReadItemKeys(folder.FilePath("missing"), 0).problem.empty());
}

}  // namespace
}  // namespace loadstate
