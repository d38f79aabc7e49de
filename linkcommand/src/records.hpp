#pragma once
// Record form of the organizer applications: which slots a record has on the wire, how a
// record is written into a data packet and how a received one is read into a caller's heap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ksc.h"

namespace ksc {

enum class SlotKind : uint8_t {
    Fixed,  // a field of a fixed size (what the receiving side reads)
    Text,   // a field that runs up to its terminator
    Zero,   // one 0x00 byte the library writes itself
};

struct Slot {
    SlotKind kind;
    uint8_t size;  // bytes of a fixed field; 0 otherwise
};

struct SlotTable {
    std::span<const Slot> slots;
    uint32_t fieldSlots;  // slots that take a field entry
};

// The slot table of an application code; null for a code without one.
const SlotTable* FindSlotTable(uint16_t appli);

// True when the record can be written for the table: a field array with at least as many
// entries as the table has field slots, and data behind every non-empty field.
bool RecordFits(const KSCDBREC& record, const SlotTable& table);

// Bytes of the record's wire body (the record must fit).
size_t BodySize(const KSCDBREC& record, const SlotTable& table);

// Wire body of a record: its id (little-endian), then the slots in table order. Each field
// slot contributes exactly its entry's length. The record must fit (RecordFits).
std::vector<uint8_t> SerializeRecord(const KSCDBREC& record, const SlotTable& table);

// Reads a received body into the record, allocating the field array and every field's bytes
// from the heap (each field block has one extra zero byte, so texts end in memory too).
// An empty body gives a record whose first field has the length 0xFFFFFFFF. False when the
// heap cannot supply a block.
bool ParseRecord(std::span<const uint8_t> body, const SlotTable& table, KSCHEAP& heap, KSCDBREC& record);

}  // namespace ksc
