// Record bodies read by the applications' slot tables, and the BCD clock.
#include <gtest/gtest.h>

#include "rv_packet.hpp"
#include "rv_records.hpp"

using namespace sim;
using namespace sim::rv;

namespace {

// One row: an application, its slot bytes, and either the field count or the error expected.
struct DecodeCase {
    uint16_t app;
    std::string hex;  // slot bytes without id
    size_t fields;    // expected field count, 0 when the body is malformed
    std::string error;
};

TEST(RvRecords, SlotTablesDecodeAndReject) {
    // The field count includes the leading attribute byte as a field. An empty text still counts,
    // as the 0x0200 row's five fields show.
    const DecodeCase cases[] = {
        {0x0110,
         "01"
         "0102030405060708"
         "00"
         "4D656574"
         "00",
         3, ""},
        {0x0200,
         "02"
         "41"
         "00"
         "42"
         "00"
         ""
         "00"
         "44"
         "00",
         5, ""},
        {0x0300,
         "01"
         "5469746C65"
         "00"
         "426F6479"
         "00",
         3, ""},
        {0x3100,
         "01"
         "02"
         "00"
         "54"
         "00",
         3, ""},
        {0x3500,
         "01"
         "01020304"
         "00"
         "0102030405060708"
         "00"
         "54"
         "00",
         4, ""},
        {0x3800,
         "01"
         "0C1F"
         "00"
         "4E"
         "00",
         3, ""},
        {0x3900,
         "01"
         "0C1F"
         "00"
         ""
         "00",
         3, ""},
        {0x0300,
         "01"
         "5469746C65"
         "00"
         "426F6479",
         0, "text field without its 0x00 terminator"},
        {0x0300,
         "01"
         "54"
         "00"
         "42"
         "00"
         "FF",
         0, "1 bytes after the last slot"},
        {0x0110,
         "01"
         "0102",
         0, "record ends inside a 8-byte field"},
        {0x3800,
         "01"
         "0C1F"
         "07"
         "4E"
         "00",
         0, "byte 0x07 where a 0x00 byte belongs"},
        {0x0400, "01", 0, "no slot table for application 0x0400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex16(c.app) + " " + c.hex);
        Bytes slots;
        ASSERT_TRUE(ParseHex(c.hex, slots));
        Bytes body = slots;
        // Puts id 0x1234 in front, low byte first, as each body starts.
        body.insert(body.begin(), {0x34, 0x12});
        Record record;
        // An empty result means the body was decoded.
        std::string why = DecodeRecord(c.app, body, record);
        EXPECT_EQ(why, c.error);
        // A refused body leaves nothing to check in the record.
        if (c.fields == 0) continue;
        EXPECT_EQ(record.id, 0x1234);
        EXPECT_EQ(record.fields.size(), c.fields);
        // Encoding the decoded record gives the same bytes back.
        record.app = c.app;
        EXPECT_EQ(EncodeRecord(record), body);
    }
}

TEST(RvRecords, StoreHandsOutIdsAndReplacesByIdWithinTheApplication) {
    // The store starts handing out ids at 0xFFFE, so the very next id must wrap around.
    RecordStore store(0xFFFE);
    Record memo;
    memo.app = 0x0300;
    memo.id = 0xFFFF;
    memo.fields = {{1}, {'a'}, {'b'}};
    EXPECT_EQ(store.Put(memo), 0xFFFE);
    EXPECT_EQ(store.Put(memo), 1);  // 0xFFFF and 0 are never handed out
    memo.id = 1;
    memo.fields[1] = {'z'};
    // A Put with an id already in use in the same application replaces that record and keeps its
    // id.
    EXPECT_EQ(store.Put(memo), 1);
    EXPECT_EQ(store.Find(0x0300, 1)->fields[1], Bytes{'z'});
    Record contact = memo;
    contact.app = 0x0200;
    contact.id = 1;  // an id of another application is not replaced
    EXPECT_EQ(store.Put(contact), 2);
    // Both memos, ids 0xFFFE and 1, belong to 0x0300; the contact does not.
    EXPECT_EQ(store.OfApp(0x0300, false).size(), 2u);
    EXPECT_EQ(store.EraseApp(0x0300), 2u);
    // Erasing one application leaves the contact of the other untouched.
    EXPECT_EQ(store.Find(0x0200, 2)->app, 0x0200);
}

TEST(RvRecords, AlterFirstTextChangesOneByteOfTheFirstNonEmptyText) {
    struct Case {
        uint16_t app;
        std::vector<Bytes> fields;
        // A changed index of fields.size() means the call must return false and leave every field
        // as it was.
        size_t changed;  // index of the field that changes; fields.size() when none may
        const char* why;
    };
    const Case cases[] = {
        {0x0200, {{1}, {'A', 'b'}, {'C'}, {}, {}}, 1, "a contact's name is its first text"},
        {0x0200, {{1}, {}, {}, {'9'}, {}}, 3, "empty texts are passed over"},
        {0x0110, {{1}, {'#', '2', 0, 0, 0, 0, 0, 0}, {'M'}}, 2, "fixed fields are never texts"},
        {0x0300, {{1}, {'#'}, {'b'}}, 1, "a text already holding the marker still changes"},
        {0x0300, {{1}, {}, {}}, 3, "a record without text is left alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Record record;
        record.app = c.app;
        record.fields = c.fields;
        // Returns true only when a field was changed.
        EXPECT_EQ(AlterFirstText(record), c.changed < c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            if (i != c.changed) {
                EXPECT_EQ(record.fields[i], c.fields[i]) << "field " << i;
                continue;
            }
            // The change must keep the length, alter the first byte without making it 0x00, and
            // leave the remaining bytes as they were.
            ASSERT_EQ(record.fields[i].size(), c.fields[i].size());
            EXPECT_NE(record.fields[i][0], c.fields[i][0]);
            EXPECT_NE(record.fields[i][0], 0x00);
            EXPECT_TRUE(std::equal(record.fields[i].begin() + 1, record.fields[i].end(), c.fields[i].begin() + 1));
        }
    }
}

TEST(RvRecords, BcdClockRoundTrip) {
    Bytes bcd;
    ASSERT_TRUE(TextToBcd("20001231235959", bcd));
    EXPECT_EQ(bcd, (Bytes{0x20, 0x00, 0x12, 0x31, 0x23, 0x59, 0x59}));
    EXPECT_EQ(BcdToText(bcd), "20001231235959");
    // A byte that is not valid BCD, here 0xFF, turns the whole text into zeros and not a partial
    // date.
    EXPECT_EQ(BcdToText({0x20, 0x00, 0xFF, 0x31, 0x23, 0x59, 0x59}), "20000000000000");
    // Thirteen digits are refused; the clock takes exactly fourteen.
    EXPECT_FALSE(TextToBcd("2000123123595", bcd));
    // The high and low nibble trade places: 0x41 becomes 0x14.
    EXPECT_EQ(SwapNibbles(0x41), 0x14);
}

}  // namespace
