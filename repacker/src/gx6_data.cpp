// Data ids and value encodings of the GX box items.
#include "gx6_data.hpp"

#include <algorithm>
#include <array>

namespace repacker {

// Any tag in neither list, known or not, is text.
int DataIdOfTag(std::string_view tag) {
    static constexpr std::array<std::string_view, 4> kByteTags{"ATTR", "CGR1", "ATTM", "SRPT"};
    static constexpr std::array<std::string_view, 5> kDateTags{"DATE", "ANN1", "TIM1", "TIM2", "ALRM"};
    if (std::find(kByteTags.begin(), kByteTags.end(), tag) != kByteTags.end()) return kDataIdByte;
    if (std::find(kDateTags.begin(), kDateTags.end(), tag) != kDateTags.end()) return kDataIdDateTime;
    return kDataIdText;
}

// Size keeps the low 16 bits of the length: a 65536-byte text reports 0, the "not set" size.
void GX6D1::Set(std::string_view value) {
    text_.assign(value);
    std::replace(text_.begin(), text_.end(), '\x1f', '\r');
    size_ = static_cast<int16_t>(static_cast<uint16_t>(text_.size()));
}

void GX6D1::Write(std::string& out) const {
    out += text_;
}

// Its size is 8 from construction, so an unset date-time is written as eight 0xFF bytes.
GX6D4::GX6D4() {
    std::fill(std::begin(bytes_), std::end(bytes_), 0xFF);
    size_ = sizeof bytes_;
}

// The year is stored high byte first: 2024 becomes 0x07 0xE8.
void GX6D4::Set(int year, int month, int day, std::optional<int> hour, std::optional<int> minute) {
    const auto low8 = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
    bytes_[0] = low8(year >> 8);
    bytes_[1] = low8(year);
    bytes_[2] = low8(month);
    bytes_[3] = low8(day);
    bytes_[4] = hour ? low8(*hour) : 0xFF;
    bytes_[5] = minute ? low8(*minute) : 0xFF;
    const unsigned char trailing = hour ? 0x00 : 0xFF;
    bytes_[6] = trailing;
    bytes_[7] = trailing;
    size_ = sizeof bytes_;
}

void GX6D4::Write(std::string& out) const {
    if (size_ == 0) throw DataNotSet();
    out.append(reinterpret_cast<const char*>(bytes_), sizeof bytes_);
}

// Only Set gives a size, so writing before Set throws DataNotSet.
void GX6D6::Set(unsigned char value) {
    value_ = value;
    size_ = 1;
}

void GX6D6::Write(std::string& out) const {
    if (size_ == 0) throw DataNotSet();
    out.push_back(static_cast<char>(value_));
}

}  // namespace repacker
