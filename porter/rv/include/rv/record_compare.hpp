#pragma once
// What the organizer stored against what was sent, field by field, named as a person knows them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ksc.h"

namespace rv {

// One field that came back other than it was sent.
struct FieldDifference {
    static constexpr size_t kWholeRecord = static_cast<size_t>(-1);
    size_t field = 0;  // its index in the record, or kWholeRecord when the record is not there
    std::string name;  // its name in the application's layout ("name", "phones", ...)
};

// The name of field `index` in the records of an application; "field N" for a layout the
// downloader does not write.
std::string FieldName(uint16_t application, size_t index);

// The fields in which `stored` (as read back) differs from `sent`, in field order; empty when
// they agree. A read-back without the record (no fields, or the empty reply's first field) is
// one difference for the whole record.
std::vector<FieldDifference> CompareRecords(uint16_t application, const KSCDBREC& sent, const KSCDBREC& stored);

// How a person finds the record: a contact's name, a memo's title, the text of a schedule or
// anniversary, up to its first line break and at most 40 bytes.
std::string RecordLabel(uint16_t application, const KSCDBREC& record);

}  // namespace rv
