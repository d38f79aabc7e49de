#pragma once
// A record of the link kept beyond the converter's next record: its own field bytes and table.
#include <cstdint>
#include <string>
#include <vector>

#include "ksc.h"

namespace rv {

// A deep copy of a KSCDBREC. The converter reuses its blocks for every record, so whatever must
// outlive the next conversion (a batch waiting to go, a record to read back) is copied here.
class RecordCopy {
public:
    explicit RecordCopy(const KSCDBREC& record);
    RecordCopy(const RecordCopy& other);
    RecordCopy& operator=(const RecordCopy& other);
    RecordCopy(RecordCopy&& other) noexcept;
    RecordCopy& operator=(RecordCopy&& other) noexcept;
    ~RecordCopy() = default;

    const KSCDBREC& Record() const { return record_; }
    // For the put, which writes the organizer's id into it.
    KSCDBREC& Record() { return record_; }

private:
    void Bind();

    std::vector<std::string> data_;
    std::vector<KSCFIELD> fields_;
    KSCDBREC record_{};
};

}  // namespace rv
