// Comparing a record read back with the record sent, and the names a person reads.
#include "rv/record_compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rv/read_back.hpp"
#include "rv/record_copy.hpp"

namespace {

// A record over its own field texts.
class Fields {
public:
    // The table's data pointers point into texts_, so the Fields object must outlive every use of
    // Record(). Each field length is the string's size, and the record id is always 7.
    explicit Fields(std::vector<std::string> texts) : texts_(std::move(texts)) {
        for (std::string& text : texts_)
            fields_.push_back(KSCFIELD{KSC_FIELD_SIZE, static_cast<uint32_t>(text.size()), text.data()});
        record_ = KSCDBREC{KSC_DBREC_SIZE, static_cast<uint32_t>(fields_.size()), 7, fields_.data()};
    }
    const KSCDBREC& Record() const { return record_; }

private:
    std::vector<std::string> texts_;
    std::vector<KSCFIELD> fields_;
    KSCDBREC record_{};
};

// Reduces differences to their field indexes, so each case can compare against a plain vector.
std::vector<size_t> Indexes(const std::vector<rv::FieldDifference>& differences) {
    std::vector<size_t> out;
    for (const auto& difference : differences) out.push_back(difference.field);
    return out;
}

TEST(RecordCompare, FindsEachFieldThatCameBackOtherwise) {
    constexpr size_t kWhole = rv::FieldDifference::kWholeRecord;
    // Five fields, the last one empty, so the cases can show that an empty field still counts when
    // it is missing from the reply.
    const std::vector<std::string> contact = {"\x01", "Smith, John", "H:123", "E1:j@x", ""};
    // The two shapes Missing treats as absent: a reply with no fields, and a reply whose single
    // field has the kNoRecord length and no data.
    KSCDBREC emptyReply{KSC_DBREC_SIZE, 0, 0, nullptr};
    KSCFIELD noRecord{KSC_FIELD_SIZE, 0xFFFFFFFFu, nullptr};
    KSCDBREC emptyFirstField{KSC_DBREC_SIZE, 1, 0, &noRecord};
    // Each case gives either stored texts or a ready reply. expected lists the differing field
    // indexes in order, or kWhole alone for an absent record.
    const struct {
        const char* why;
        std::vector<std::string> stored;  // empty: one of the two empty replies below
        const KSCDBREC* reply;
        std::vector<size_t> expected;
    } cases[] = {
        {"the same bytes agree", contact, nullptr, {}},
        {"one byte of the name", {"\x01", "#mith, John", "H:123", "E1:j@x", ""}, nullptr, {1}},
        {"a text cut short", {"\x01", "Smith, John", "H:12", "E1:j@x", ""}, nullptr, {2}},
        {"a text that grew", {"\x01", "Smith, John", "H:123", "E1:j@x", "H:\t"}, nullptr, {4}},
        {"the attribute byte", {"\x41", "Smith, John", "H:123", "E1:j@x", ""}, nullptr, {0}},
        {"several fields, in order", {"\x01", "Smith", "H:123", "E1:j@y", ""}, nullptr, {1, 3}},
        {"fields the organizer did not give back", {"\x01", "Smith, John", "H:123"}, nullptr, {3, 4}},
        {"a reply without fields", {}, &emptyReply, {kWhole}},
        {"the empty reply for an unknown id", {}, &emptyFirstField, {kWhole}},
    };
    // The sent record is built once; each case builds its own stored record, which goes unused
    // when the case supplies a reply.
    const Fields sent(contact);
    for (const auto& c : cases) {
        // Names the failing case in gtest's output.
        SCOPED_TRACE(c.why);
        const Fields stored(c.stored);
        const KSCDBREC& reply = c.reply != nullptr ? *c.reply : stored.Record();
        EXPECT_EQ(Indexes(rv::CompareRecords(KSC_APP_CONTACTS, sent.Record(), reply)), c.expected);
    }
}

TEST(RecordCompare, NamesFieldsAndRecordsAsTheApplicationLaysThemOut) {
    const struct {
        uint16_t application;
        size_t field;
        const char* name;
    } names[] = {
        {KSC_APP_CONTACTS, 1, "name"},
        {KSC_APP_CONTACTS_3, 2, "phones"},
        {KSC_APP_CONTACTS, 4, "addresses"},
        {KSC_APP_SCHEDULE, 1, "date and times"},
        {KSC_APP_SCHEDULE, 2, "text"},
        {KSC_APP_MEMO, 1, "title"},
        {KSC_APP_ANNIVERSARY, 1, "month and day"},
        {KSC_APP_3500, 1, "field 1"},  // not a layout porter writes
        {KSC_APP_MEMO, 5, "field 5"},  // beyond the layout
    };
    // Streams the application code with any failure, since several rows share the same field
    // index.
    for (const auto& n : names) EXPECT_EQ(rv::FieldName(n.application, n.field), n.name) << n.application;

    // Contacts label from field 1 and memos also from field 1 but cut at the tab. The schedule's
    // text field of 50 bytes is cut to 40 bytes plus "...".
    const Fields contact({"\x01", "Smith, John", "H:1"});
    EXPECT_EQ(rv::RecordLabel(KSC_APP_CONTACTS, contact.Record()), "Smith, John");
    const Fields memo({"\x01", "Shopping\tlist", "milk"});
    EXPECT_EQ(rv::RecordLabel(KSC_APP_MEMO, memo.Record()), "Shopping") << "up to the line break";
    const Fields schedule({"\x01", "12345678", std::string(50, 'x')});
    EXPECT_EQ(rv::RecordLabel(KSC_APP_SCHEDULE, schedule.Record()), std::string(40, 'x') + "...");

    // A field difference yields the quoted label and the field's name. The whole-record marker
    // with an empty label drops the quotes and ends with "not on the organizer".
    rv::FieldDifference name{1, "name"};
    EXPECT_EQ(rv::DifferenceLine(3, "Smith, John", name), "record 3 \"Smith, John\": name");
    EXPECT_EQ(rv::DifferenceLine(4, "", rv::FieldDifference{rv::FieldDifference::kWholeRecord, "the whole record"}),
              "record 4: not on the organizer");
}

// The source is destroyed before any copy is taken from the RecordCopy, so every check below
// passes only if each copy holds its own bytes and its table points at them.
TEST(RecordCopy, OwnsItsBytesThroughCopiesAndMoves) {
    std::vector<std::string> texts = {"\x01", "Title", "Body"};
    auto original = std::make_unique<Fields>(texts);
    rv::RecordCopy copy(original->Record());
    original.reset();  // the converter's blocks are reused for the next record
    std::vector<rv::RecordCopy> kept;
    // The first element comes from the copy constructor and the second from the move constructor,
    // so both paths are covered.
    kept.push_back(copy);
    kept.push_back(std::move(copy));
    // After the reallocation each element's table must point at its own data_, which Bind in the
    // move constructor does.
    kept.reserve(100);  // the vector moves its elements
    const Fields expected(texts);
    for (const rv::RecordCopy& held : kept) {
        // The id 7 set by Fields must survive the copy, the move and the reallocation.
        EXPECT_EQ(held.Record().wRecordId, 7);
        // The held copy is compared as sent against a fresh record with the same texts; an empty
        // result means every field's bytes match.
        EXPECT_TRUE(rv::CompareRecords(KSC_APP_MEMO, held.Record(), expected.Record()).empty());
    }
}

}  // namespace
