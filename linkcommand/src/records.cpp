// Slot tables of the organizer applications; a record written into a packet body and read back into a heap.
#include "records.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace ksc {
namespace {

// F(size) builds a Fixed slot of that many bytes. T and Z are the shared text and single-zero-byte
// slots that every table below is assembled from.
constexpr Slot F(uint8_t size) {
    return {SlotKind::Fixed, size};
}
constexpr Slot T{SlotKind::Text, 0};
constexpr Slot Z{SlotKind::Zero, 0};

// Each table is one application's wire layout in order. For example, kSchedule is a 1-byte field,
// an 8-byte field, a zero byte, a text and a zero byte, which makes three field entries.
constexpr std::array kSchedule{F(1), F(8), Z, T, Z};
constexpr std::array kContacts{F(1), T, Z, T, Z, T, Z, T, Z};
constexpr std::array kMemo{F(1), T, Z, T, Z};
constexpr std::array k3100{F(1), F(1), Z, T, Z};
constexpr std::array k3500{F(1), F(4), Z, F(8), Z, T, Z};
constexpr std::array kAnniversary{F(1), F(2), Z, T, Z};

template <size_t N>
constexpr SlotTable MakeTable(const std::array<Slot, N>& slots) {
    // Counts the non-Zero slots, which is the number of KSCFIELD entries a record of this layout
    // carries. For example, kContacts has nine slots and five fields.
    uint32_t fields = 0;
    for (const Slot& slot : slots) fields += slot.kind != SlotKind::Zero ? 1 : 0;
    // The span refers to a namespace-scope constexpr array, which has static storage, so the table
    // stays valid for the whole program.
    return SlotTable{std::span<const Slot>(slots), fields};
}

struct AppliTable {
    uint16_t appli;
    SlotTable table;
};

// Lookup is by exact code. 0x0200, 0x0201 and 0x0202 share the contacts layout, and 0x3800 and
// 0x3900 share the anniversary layout.
constexpr std::array kTables{
    AppliTable{0x0110, MakeTable(kSchedule)},    AppliTable{0x0200, MakeTable(kContacts)},
    AppliTable{0x0201, MakeTable(kContacts)},    AppliTable{0x0202, MakeTable(kContacts)},
    AppliTable{0x0300, MakeTable(kMemo)},        AppliTable{0x3100, MakeTable(k3100)},
    AppliTable{0x3500, MakeTable(k3500)},        AppliTable{0x3800, MakeTable(kAnniversary)},
    AppliTable{0x3900, MakeTable(kAnniversary)},
};

}  // namespace

// Linear scan of the nine entries. The returned pointer points into the static table and is not
// owned by the caller.
const SlotTable* FindSlotTable(uint16_t appli) {
    for (const AppliTable& entry : kTables)
        if (entry.appli == appli) return &entry.table;
    return nullptr;
}

bool RecordFits(const KSCDBREC& record, const SlotTable& table) {
    // Only the first fieldSlots entries are checked, so a record with more fields than the table
    // needs still fits and the extra entries are ignored.
    if (!record.lpFields || record.dwFieldCount < table.fieldSlots) return false;
    for (uint32_t i = 0; i < table.fieldSlots; ++i) {
        const KSCFIELD& field = record.lpFields[i];
        // A zero-length field may have null data, because nothing is copied from it.
        if (field.dwLength != 0 && !field.lpData) return false;
    }
    return true;
}

size_t BodySize(const KSCDBREC& record, const SlotTable& table) {
    // Starts at 2 for the record id. Each Zero slot adds 1 byte and each field slot adds its
    // entry's dwLength. For example, a memo with a 1-byte kind, "Hi" and "Yo" gives 2+1+2+1+2+1 =
    // 9.
    size_t total = 2;
    uint32_t next = 0;
    // next advances only on field slots, so the field index runs up to fieldSlots while the slot
    // index runs over the whole table.
    for (const Slot& slot : table.slots) total += slot.kind == SlotKind::Zero ? 1 : record.lpFields[next++].dwLength;
    return total;
}

std::vector<uint8_t> SerializeRecord(const KSCDBREC& record, const SlotTable& table) {
    std::vector<uint8_t> body;
    // Reserving the exact size keeps the appends below from reallocating.
    body.reserve(BodySize(record, table));
    uint32_t next = 0;
    // The id goes out low byte first: 0x1234 becomes 0x34, 0x12.
    body.push_back(static_cast<uint8_t>(record.wRecordId & 0xFF));
    body.push_back(static_cast<uint8_t>(record.wRecordId >> 8));
    for (const Slot& slot : table.slots) {
        if (slot.kind == SlotKind::Zero) {
            body.push_back(0);
            continue;
        }
        const KSCFIELD& field = record.lpFields[next++];
        const auto* data = static_cast<const uint8_t*>(field.lpData);
        // Field bytes are copied with no terminator. For a text, the Zero slot that follows in the
        // table supplies its zero byte. A Fixed field contributes its dwLength bytes, whatever
        // slot.size says.
        body.insert(body.end(), data, data + field.dwLength);
    }
    return body;
}

bool ParseRecord(std::span<const uint8_t> body, const SlotTable& table, KSCHEAP& heap, KSCDBREC& record) {
    // The field array comes from the caller's heap through its Alloc callback, so its lifetime
    // follows that heap.
    auto* fields = static_cast<KSCFIELD*>(heap.Alloc(&heap, sizeof(KSCFIELD) * table.fieldSlots));
    if (!fields) return false;
    record.dwSize = KSC_DBREC_SIZE;
    record.dwFieldCount = table.fieldSlots;
    record.lpFields = fields;
    // On an empty body, only the first entry gets a length besides this size. Otherwise the slot
    // loop below gives every entry a length and a data block.
    for (uint32_t i = 0; i < table.fieldSlots; ++i) fields[i].dwSize = KSC_FIELD_SIZE;

    if (body.empty()) {
        fields[0].dwLength = 0xFFFFFFFF;
        return true;
    }
    size_t pos = 0;
    if (body.size() >= 2) {
        // Rebuilds the id low byte first, the inverse of SerializeRecord.
        record.wRecordId = static_cast<uint16_t>(body[0] | (body[1] << 8));
        pos = 2;
    } else {
        // A one-byte body cannot hold an id, so wRecordId keeps the caller's value. Every slot
        // then sees zero bytes remaining.
        pos = body.size();
    }

    // A short body leaves the later fields empty rather than reading past its end.
    uint32_t next = 0;
    for (const Slot& slot : table.slots) {
        // pos never passes body.size(), because each step advances by at most remaining, so this
        // subtraction cannot wrap.
        const size_t remaining = body.size() - pos;
        if (slot.kind == SlotKind::Zero) {
            // A Zero slot consumes one byte without checking that it is 0.
            pos += std::min<size_t>(1, remaining);
            continue;
        }
        size_t length = 0;
        if (slot.kind == SlotKind::Fixed) {
            // A Fixed field takes slot.size bytes, or fewer if the body runs out.
            length = std::min<size_t>(slot.size, remaining);
        } else {
            const uint8_t* start = body.data() + pos;
            const void* end = std::memchr(start, 0, remaining);
            // A text runs up to the next 0 byte, excluding it, and the following Zero slot
            // consumes that byte. With no 0 byte, the text takes the rest of the body. For
            // example, "One\0" gives length 3.
            length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - start) : remaining;
        }
        // The block is always length + 1 bytes, so even a zero-length field gets its own block.
        auto* data = static_cast<uint8_t*>(heap.Alloc(&heap, length + 1));
        if (!data) return false;
        if (length) std::memcpy(data, body.data() + pos, length);
        KSCFIELD& field = fields[next++];
        field.dwLength = static_cast<uint32_t>(length);
        field.lpData = data;
        pos += length;
    }
    return true;
}

}  // namespace ksc
