/*
 * Tests the record helpers: slot tables looked up by application code, SerializeRecord writing a
 * record id low byte first followed by each field, RecordFits checking a record against a table,
 * ParseRecord reading a body back into fields allocated from a KSCHEAP, and the heap's growth
 * rules. The first field is a single kind byte and each later field is text ended by a NUL. Every
 * parse test owns its heap through HeapPtr, so each parsed field stays valid until the test ends.
 */
#include "records.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr release every block of a heap through KSCHeapDestroy, also when a failed ASSERT
// leaves the test early.
struct HeapDeleter {
    void operator()(KSCHEAP* heap) const { KSCHeapDestroy(heap); }
};
using HeapPtr = std::unique_ptr<KSCHEAP, HeapDeleter>;

// Only the string's pointer is stored, so the string must outlive the returned field.
KSCFIELD Field(const std::string& bytes) {
    return KSCFIELD{KSC_FIELD_SIZE, static_cast<uint32_t>(bytes.size()), const_cast<char*>(bytes.data())};
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Takes exactly dwLength bytes, so a text is compared without its terminator and a kind byte of
// any value survives.
std::string FieldText(const KSCFIELD& field) {
    return std::string(static_cast<const char*>(field.lpData), field.dwLength);
}

TEST(SlotTables, KnownCodesHaveTheirFieldCounts) {
    const struct {
        uint16_t appli;
        uint32_t fields;
    } cases[] = {{0x0110, 3}, {0x0200, 5}, {0x0201, 5}, {0x0202, 5}, {0x0300, 3},
                 {0x3100, 3}, {0x3500, 4}, {0x3800, 3}, {0x3900, 3}};
    for (const auto& c : cases) {
        // Each known code must find a table whose fieldSlots matches the expected count.
        const ksc::SlotTable* table = ksc::FindSlotTable(c.appli);
        ASSERT_NE(table, nullptr) << std::hex << c.appli;
        EXPECT_EQ(table->fieldSlots, c.fields) << std::hex << c.appli;
    }
    // Codes next to known ones, such as 0x0111 and 0x0203, must find nothing, so the lookup is by
    // exact code.
    for (uint16_t unknown : {0x0000, 0x0100, 0x0111, 0x0203, 0x3600, 0xFFFF})
        EXPECT_EQ(ksc::FindSlotTable(unknown), nullptr) << std::hex << unknown;
}

TEST(SerializeRecord, MemoRecordBody) {
    const std::string kind("\x01", 1), title = "Title", body = "Body";
    KSCFIELD fields[] = {Field(kind), Field(title), Field(body)};
    KSCDBREC record{KSC_DBREC_SIZE, 3, KSC_NEW_RECORD_ID, fields};
    const ksc::SlotTable& table = *ksc::FindSlotTable(0x0300);
    ASSERT_TRUE(ksc::RecordFits(record, table));
    // 14 bytes: the new-record id as FF FF, the kind byte 01, "Title" with its NUL (6) and "Body"
    // with its NUL (5).
    EXPECT_EQ(ksc::SerializeRecord(record, table), Bytes(std::string("\xFF\xFF\x01Title\0Body\0", 14)));
}

TEST(SerializeRecord, FieldSlotsGiveExactlyTheirEntryLength) {
    // A fixed slot sends what the entry holds, not the size the receiver reads.
    const std::string kind("\x02", 1), date = "2001", text = "Party";
    KSCFIELD fields[] = {Field(kind), Field(date), Field(text)};
    // The id 0x1234 must come out as 34 12.
    KSCDBREC record{KSC_DBREC_SIZE, 3, 0x1234, fields};
    const ksc::SlotTable& table = *ksc::FindSlotTable(0x0110);
    // 2 id bytes, 1 kind byte, "2001\0" (5) and "Party\0" (6) make the 14 bytes.
    EXPECT_EQ(ksc::SerializeRecord(record, table), Bytes(std::string("\x34\x12\x02"
                                                                     "2001\0Party\0",
                                                                     14)));
}

TEST(RecordFits, RejectsMissingOrShortFieldArrays) {
    const std::string a = "a";
    KSCFIELD fields[] = {Field(a), Field(a), Field(a), Field(a), Field(a)};
    const ksc::SlotTable& contacts = *ksc::FindSlotTable(0x0200);
    KSCDBREC record{KSC_DBREC_SIZE, 5, KSC_NEW_RECORD_ID, fields};
    // Five fields with data fit the five slots of table 0x0200.
    EXPECT_TRUE(ksc::RecordFits(record, contacts));
    record.dwFieldCount = 4;
    // One field fewer than the table's slots does not fit.
    EXPECT_FALSE(ksc::RecordFits(record, contacts));
    record.dwFieldCount = 5;
    record.lpFields = nullptr;
    EXPECT_FALSE(ksc::RecordFits(record, contacts));
    record.lpFields = fields;
    fields[2].lpData = nullptr;
    // A field with a non-zero length but no data does not fit.
    EXPECT_FALSE(ksc::RecordFits(record, contacts));
    fields[2].dwLength = 0;  // an empty field needs no data
    EXPECT_TRUE(ksc::RecordFits(record, contacts));
}

TEST(ParseRecord, ReadsEverySlotKindIntoTheHeap) {
    HeapPtr heap(KSCHeapCreate());
    // Bytes 07 00 give record id 7, then kind 05, then three NUL-ended texts and one extra NUL, 23
    // bytes in all.
    const auto body =
        Bytes(std::string("\x07\x00\x05"
                          "ABCD\0"
                          "12345678\0Text\0\0",
                          23));
    KSCDBREC record{};
    ASSERT_TRUE(ksc::ParseRecord(body, *ksc::FindSlotTable(0x3500), *heap, record));
    EXPECT_EQ(record.dwSize, KSC_DBREC_SIZE);
    EXPECT_EQ(record.wRecordId, 7);
    ASSERT_EQ(record.dwFieldCount, 4u);
    EXPECT_EQ(FieldText(record.lpFields[0]), "\x05");
    EXPECT_EQ(FieldText(record.lpFields[1]), "ABCD");
    EXPECT_EQ(FieldText(record.lpFields[2]), "12345678");
    EXPECT_EQ(FieldText(record.lpFields[3]), "Text");
    // The copy in the heap keeps a NUL after the text, although dwLength leaves it out.
    EXPECT_STREQ(static_cast<const char*>(record.lpFields[3].lpData), "Text");
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(record.lpFields[i].dwSize, KSC_FIELD_SIZE);
}

TEST(ParseRecord, RoundTripsWhatSerializeWrites) {
    HeapPtr heap(KSCHeapCreate());
    // The empty n2 checks that a zero-length field keeps its place in the round trip.
    const std::string kind("\x01", 1), n1 = "Smith", n2 = "", n3 = "0123 456", n4 = "x@y";
    KSCFIELD fields[] = {Field(kind), Field(n1), Field(n2), Field(n3), Field(n4)};
    KSCDBREC sent{KSC_DBREC_SIZE, 5, 0x0102, fields};
    const ksc::SlotTable& table = *ksc::FindSlotTable(0x0201);
    const auto body = ksc::SerializeRecord(sent, table);
    KSCDBREC got{};
    ASSERT_TRUE(ksc::ParseRecord(body, table, *heap, got));
    EXPECT_EQ(got.wRecordId, 0x0102);
    const std::string expected[] = {kind, n1, n2, n3, n4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FieldText(got.lpFields[i]), expected[i]) << i;
}

TEST(ParseRecord, EmptyAndShortBodies) {
    HeapPtr heap(KSCHeapCreate());
    const ksc::SlotTable& memo = *ksc::FindSlotTable(0x0300);
    KSCDBREC empty{};
    empty.wRecordId = 9;
    // An empty body still parses: the id keeps its earlier value 9 and the first field's length is
    // expected to be 0xFFFFFFFF.
    ASSERT_TRUE(ksc::ParseRecord({}, memo, *heap, empty));
    EXPECT_EQ(empty.lpFields[0].dwLength, 0xFFFFFFFFu);
    EXPECT_EQ(empty.wRecordId, 9);

    // A text without terminator ends with the body; later fields stay empty.
    const auto body = Bytes(std::string("\x03\x00\x01Unterminated", 15));
    // 03 00 is id 3, 01 the kind, then 12 text bytes with no NUL, 15 bytes in all.
    KSCDBREC shortRecord{};
    ASSERT_TRUE(ksc::ParseRecord(body, memo, *heap, shortRecord));
    EXPECT_EQ(FieldText(shortRecord.lpFields[1]), "Unterminated");
    EXPECT_EQ(shortRecord.lpFields[2].dwLength, 0u);
    // A field the body does not reach still gets a data pointer, so callers need no null check.
    EXPECT_NE(shortRecord.lpFields[2].lpData, nullptr);
}

TEST(ResultHeap, GrowsBlocksKeepingContentAndZeroFillingTheTail) {
    HeapPtr heap(KSCHeapCreate());
    // ReAlloc with a null block allocates a new one, and its bytes start as zero.
    auto* block = static_cast<uint8_t*>(heap->ReAlloc(heap.get(), nullptr, 4));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0);
    block[0] = 0xAA;
    block[3] = 0xBB;
    // Doubles the block from 8 to 4096 bytes; after each step the old bytes must be kept and the
    // new half zero.
    for (size_t size = 8; size <= 4096; size *= 2) {
        block = static_cast<uint8_t*>(heap->ReAlloc(heap.get(), block, size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], 0xAA);
        // At size 8 this is index 3, set before the loop; at 16 it is index 7, set by the line
        // below in the step before.
        EXPECT_EQ(block[size / 2 - 1], 0xBB);  // the previous last byte survives
        for (size_t i = size / 2; i < size; ++i) ASSERT_EQ(block[i], 0) << size;
        block[size - 1] = 0xBB;
    }
    // Many live blocks are all released by one destroy (checked by the sanitizer build).
    for (int i = 0; i < 100; ++i) ASSERT_NE(heap->Alloc(heap.get(), 33), nullptr);
}

}  // namespace
