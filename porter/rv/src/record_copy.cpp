// Copying a link record out of the converter's reused blocks.
#include "rv/record_copy.hpp"

#include <utility>

namespace rv {

RecordCopy::RecordCopy(const KSCDBREC& record) : record_(record) {
    const uint32_t count = record.lpFields != nullptr ? record.dwFieldCount : 0;
    data_.reserve(count);
    fields_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const KSCFIELD& field = record.lpFields[i];
        const bool hasData = field.lpData != nullptr && field.dwLength != 0xFFFFFFFFu;
        data_.emplace_back(hasData ? std::string(static_cast<const char*>(field.lpData), field.dwLength)
                                   : std::string());
        fields_.push_back(field);
    }
    Bind();
}

RecordCopy::RecordCopy(const RecordCopy& other) : data_(other.data_), fields_(other.fields_), record_(other.record_) {
    Bind();
}

RecordCopy& RecordCopy::operator=(const RecordCopy& other) {
    if (this != &other) {
        data_ = other.data_;
        fields_ = other.fields_;
        record_ = other.record_;
        Bind();
    }
    return *this;
}

RecordCopy::RecordCopy(RecordCopy&& other) noexcept
    : data_(std::move(other.data_)), fields_(std::move(other.fields_)), record_(other.record_) {
    Bind();
}

RecordCopy& RecordCopy::operator=(RecordCopy&& other) noexcept {
    data_ = std::move(other.data_);
    fields_ = std::move(other.fields_);
    record_ = other.record_;
    Bind();
    return *this;
}

// Points the table at this copy's own bytes (the bytes keep a terminator after them, as the
// library's texts have).
void RecordCopy::Bind() {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].dwLength != 0xFFFFFFFFu) fields_[i].lpData = data_[i].data();
    record_.lpFields = fields_.empty() ? nullptr : fields_.data();
}

}  // namespace rv
