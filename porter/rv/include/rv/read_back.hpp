#pragma once
// The check after a Load: a record put is read back by its id and compared with what was sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ksc.h"
#include "rv/record_compare.hpp"

namespace rv {

// Reads the record the put stored as sent.wRecordId back from the organizer and lists the
// fields that differ. False when the link call failed (KSCGetLastError says why).
bool ReadBackDifferences(KSCHANDLE connection, uint16_t application, const KSCDBREC& sent,
                         std::vector<FieldDifference>& differences);

// One line for a person: `record 3 "Smith, John": name`, the record's number in the file and
// how it is known, then the field (or "not on the organizer" for the whole record).
std::string DifferenceLine(size_t number, const std::string& label, const FieldDifference& difference);

}  // namespace rv
