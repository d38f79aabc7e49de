#pragma once
// A KSCDBREC over fields given as byte strings, for the tests of the record readers.
#include <string>
#include <vector>

#include "ksc.h"

namespace rvtool_test {

class TestRecord {
public:
    TestRecord(uint16_t id, std::vector<std::string> fields) : bytes_(std::move(fields)) {
        for (std::string& field : bytes_)
            fields_.push_back({KSC_FIELD_SIZE, static_cast<uint32_t>(field.size()), field.data()});
        record_ = {KSC_DBREC_SIZE, static_cast<uint32_t>(fields_.size()), id, fields_.data()};
    }
    TestRecord(const TestRecord&) = delete;
    TestRecord& operator=(const TestRecord&) = delete;
    const KSCDBREC& operator*() const { return record_; }

private:
    std::vector<std::string> bytes_;
    std::vector<KSCFIELD> fields_;
    KSCDBREC record_{};
};

}  // namespace rvtool_test
