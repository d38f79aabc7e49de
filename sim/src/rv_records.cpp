// Reading and writing RV record bodies by the applications' slot tables.
#include "rv_records.hpp"

#include "json_text.hpp"

namespace sim::rv {

namespace {

using K = Slot::Kind;

// Built once on the first call and kept for the program's life, so the pointers SlotTable hands
// out stay valid. Several codes share one layout: 0x0200, 0x0201 and 0x0202 all use contacts.
const std::map<uint16_t, std::vector<Slot>>& Tables() {
    // Each Text slot is followed by a Zero slot for its terminator. Example: after the id, the
    // bytes 1 byte, 8 bytes, 0x00, 'A', 'B', 0x00 decode to three fields: the 1-byte one, the
    // 8-byte one and "AB".
    static const std::vector<Slot> schedule = {{K::Field, 1}, {K::Field, 8}, {K::Zero, 0}, {K::Text, 0}, {K::Zero, 0}};
    static const std::vector<Slot> contacts = {{K::Field, 1}, {K::Text, 0}, {K::Zero, 0}, {K::Text, 0}, {K::Zero, 0},
                                               {K::Text, 0},  {K::Zero, 0}, {K::Text, 0}, {K::Zero, 0}};
    static const std::vector<Slot> memo = {{K::Field, 1}, {K::Text, 0}, {K::Zero, 0}, {K::Text, 0}, {K::Zero, 0}};
    static const std::vector<Slot> app3100 = {{K::Field, 1}, {K::Field, 1}, {K::Zero, 0}, {K::Text, 0}, {K::Zero, 0}};
    static const std::vector<Slot> app3500 = {{K::Field, 1}, {K::Field, 4}, {K::Zero, 0}, {K::Field, 8},
                                              {K::Zero, 0},  {K::Text, 0},  {K::Zero, 0}};
    static const std::vector<Slot> anniversary = {
        {K::Field, 1}, {K::Field, 2}, {K::Zero, 0}, {K::Text, 0}, {K::Zero, 0}};
    static const std::map<uint16_t, std::vector<Slot>> tables = {
        {0x0110, schedule}, {0x0200, contacts}, {0x0201, contacts},    {0x0202, contacts},   {0x0300, memo},
        {0x3100, app3100},  {0x3500, app3500},  {0x3800, anniversary}, {0x3900, anniversary}};
    return tables;
}

}  // namespace

const std::vector<Slot>* SlotTable(uint16_t app) {
    auto it = Tables().find(app);
    return it == Tables().end() ? nullptr : &it->second;
}

// Fields are refilled in slot order, one per Field or Text slot; on an error the partial fields
// stay in out. pos never passes size, so the subtractions below cannot wrap.
std::string DecodeSlots(uint16_t app, const uint8_t* data, size_t size, Record& out) {
    const auto* table = SlotTable(app);
    if (!table) return "no slot table for application " + Hex16(app);
    out.app = app;
    out.fields.clear();
    size_t pos = 0;
    for (const Slot& slot : *table) {
        switch (slot.kind) {
            case K::Field:
                if (size - pos < slot.size) return "record ends inside a " + std::to_string(slot.size) + "-byte field";
                out.fields.emplace_back(data + pos, data + pos + slot.size);
                pos += slot.size;
                break;
            case K::Text: {
                // The scan stops on the 0x00 without consuming it, and the table's next Zero slot
                // takes the terminator. A text with no bytes gives an empty field.
                size_t end = pos;
                while (end < size && data[end] != 0x00) ++end;
                if (end == size) return "text field without its 0x00 terminator";
                out.fields.emplace_back(data + pos, data + end);
                pos = end;
                break;
            }
            case K::Zero:
                if (pos >= size) return "record ends where a 0x00 byte belongs";
                if (data[pos] != 0x00) return "byte " + Hex8(data[pos]) + " where a 0x00 byte belongs";
                ++pos;
                break;
        }
    }
    // Extra bytes are an error: the body must fit the table exactly.
    if (pos != size) return std::to_string(size - pos) + " bytes after the last slot";
    return {};
}

std::string DecodeRecord(uint16_t app, const Bytes& body, Record& out) {
    if (body.size() < 2) return "record body shorter than its id";
    out.id = Le16(body.data());
    return DecodeSlots(app, body.data() + 2, body.size() - 2, out);
}

// Writes the id, a 0x00 for each Zero slot and the next field's bytes for each other slot, without
// checking their length; surplus fields are dropped. Decoding strips each terminator and the Zero
// slots write it back, so decoding then encoding returns the same body. record.app must have a
// slot table, since it is used unchecked.
Bytes EncodeRecord(const Record& record) {
    Bytes out;
    PutLe16(out, record.id);
    const auto* table = SlotTable(record.app);
    size_t field = 0;
    for (const Slot& slot : *table) {
        if (slot.kind == K::Zero) {
            out.push_back(0x00);
        } else if (field < record.fields.size()) {
            const Bytes& bytes = record.fields[field++];
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

// The field index moves only on non-Zero slots, so it stays aligned with the fields DecodeSlots
// built.
bool AlterFirstText(Record& record) {
    const auto* table = SlotTable(record.app);
    if (!table) return false;
    size_t field = 0;
    for (const Slot& slot : *table) {
        if (slot.kind == K::Zero) continue;
        if (field >= record.fields.size()) return false;
        Bytes& bytes = record.fields[field++];
        if (slot.kind != K::Text || bytes.empty()) continue;
        // "Lunch" becomes "#unch", then "*unch", then "#unch" again; the new byte is never 0x00.
        bytes[0] = bytes[0] == '#' ? '*' : '#';
        return true;
    }
    return false;
}

// nextId_ wraps at 16 bits; 0, 0xFFFF and ids held by a record of any application are skipped.
uint16_t RecordStore::NewId() {
    for (;;) {
        uint16_t id = nextId_++;
        if (id == 0 || id == 0xFFFF) continue;
        if (records_.find(id) == records_.end()) return id;
    }
}

uint16_t RecordStore::Put(Record record) {
    auto existing = records_.find(record.id);
    // The id is kept only when it already names a record of the same application. Example: with
    // record 5 of 0x0300 stored, a 0x0300 record with id 5 replaces it; a 0x0110 record with id 5,
    // or any unknown id, gets a new one.
    if (record.id == 0xFFFF || existing == records_.end() || existing->second.app != record.app) record.id = NewId();
    uint16_t id = record.id;
    records_[id] = std::move(record);
    return id;
}

const Record* RecordStore::Find(uint16_t app, uint16_t id) const {
    auto it = records_.find(id);
    return it != records_.end() && it->second.app == app ? &it->second : nullptr;
}

// Results come in ascending id order, and the pointers refer into the store.
std::vector<const Record*> RecordStore::OfApp(uint16_t app, bool changedOnly) const {
    std::vector<const Record*> out;
    for (const auto& [id, record] : records_)
        if (record.app == app && (!changedOnly || record.changed)) out.push_back(&record);
    return out;
}

// Find checks the application as well; nothing is added to the deleted list here.
bool RecordStore::Erase(uint16_t app, uint16_t id) {
    if (!Find(app, id)) return false;
    records_.erase(id);
    return true;
}

size_t RecordStore::EraseApp(uint16_t app) {
    size_t count = 0;
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->second.app == app) {
            it = records_.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    return count;
}

// Per record in ascending id order: application high byte first, body length by PutLe16, then the
// body, the layout RestoreImage reads back.
Bytes RecordStore::Image() const {
    Bytes image;
    for (const auto& [id, record] : records_) {
        Bytes body = EncodeRecord(record);
        image.push_back(static_cast<uint8_t>(record.app >> 8));
        image.push_back(static_cast<uint8_t>(record.app & 0xFF));
        PutLe16(image, static_cast<uint16_t>(body.size()));
        image.insert(image.end(), body.begin(), body.end());
    }
    return image;
}

// Decodes into a separate map and swaps it in only when the whole image reads, so an error leaves
// the store as it was. Restored records have changed false, nextId_ and deleted_ stay as they are,
// and a repeated id keeps the later record.
std::string RecordStore::RestoreImage(const Bytes& image) {
    std::map<uint16_t, Record> restored;
    for (size_t pos = 0; pos < image.size();) {
        if (image.size() - pos < 4) return "image ends inside a record header";
        uint16_t app = static_cast<uint16_t>(image[pos] << 8 | image[pos + 1]);
        size_t length = Le16(image.data() + pos + 2);
        pos += 4;
        if (image.size() - pos < length) return "image ends inside a record";
        Record record;
        std::string problem = DecodeRecord(
            app, Bytes(image.begin() + static_cast<long>(pos), image.begin() + static_cast<long>(pos + length)),
            record);
        if (!problem.empty()) return problem;
        pos += length;
        restored[record.id] = std::move(record);
    }
    records_ = std::move(restored);
    return {};
}

void RecordStore::ClearChanged() {
    for (auto& [id, record] : records_) record.changed = false;
}

std::string RecordStore::RenderJson() const {
    std::vector<std::string> items;
    items.reserve(records_.size());
    for (const auto& [id, record] : records_) {
        std::vector<std::string> fields;
        for (const Bytes& field : record.fields)
            fields.push_back(JsonObject().Str("hex", ToHex(field)).Text("text", field).Done());
        items.push_back(JsonObject()
                            .Str("app", Hex16(record.app))
                            .Num("id", id)
                            .Bool("changed", record.changed)
                            .Raw("fields", JsonArray(fields))
                            .Done());
    }
    return JsonArray(items);
}

}  // namespace sim::rv
