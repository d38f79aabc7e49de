#pragma once
// The RV organizer's records: slot tables per application, record bodies, the BCD clock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bytes.hpp"

namespace sim::rv {

// One slot of an application's record layout, in wire order.
struct Slot {
    enum Kind { Field, Text, Zero } kind;
    size_t size;  // fixed fields only
};

// The slot table of an application code, or null for a code the organizer does not know.
const std::vector<Slot>* SlotTable(uint16_t app);

struct Record {
    uint16_t app = 0;
    uint16_t id = 0;
    std::vector<Bytes> fields;  // one per field or text slot, texts without terminator
    bool changed = false;       // listed for synchronisation until cleaned up
};

// Reads a record body (id, then the slots). An empty result names what was wrong.
std::string DecodeRecord(uint16_t app, const Bytes& body, Record& out);
// Slots only, without the id: for records given on the command line.
std::string DecodeSlots(uint16_t app, const uint8_t* data, size_t size, Record& out);
Bytes EncodeRecord(const Record& record);
// Changes one byte of the record's first non-empty text (never into a terminator); false
// when every text is empty.
bool AlterFirstText(Record& record);

// The organizer's records, with ids unique across applications.
class RecordStore {
public:
    explicit RecordStore(uint16_t firstId) : nextId_(firstId) {}
    // Stores a new record (or replaces the one with the same id and application) and
    // returns its id.
    uint16_t Put(Record record);
    const Record* Find(uint16_t app, uint16_t id) const;
    std::vector<const Record*> OfApp(uint16_t app, bool changedOnly) const;
    bool Erase(uint16_t app, uint16_t id);
    size_t EraseApp(uint16_t app);
    // The records as one image (application, body length and body of each), and back:
    // a restored image replaces every record. An empty result names what was wrong.
    Bytes Image() const;
    std::string RestoreImage(const Bytes& image);
    void ClearChanged();
    void AddDeleted(uint16_t id) { deleted_.push_back(id); }
    const std::vector<uint16_t>& Deleted() const { return deleted_; }
    void ClearDeleted() { deleted_.clear(); }
    std::string RenderJson() const;

private:
    uint16_t NewId();
    uint16_t nextId_;
    std::map<uint16_t, Record> records_;
    std::vector<uint16_t> deleted_;
};

}  // namespace sim::rv
