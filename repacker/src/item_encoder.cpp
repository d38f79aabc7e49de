// Turns the values of one data line into box items.
#include "item_encoder.hpp"

#include "decimal.hpp"

namespace repacker {

namespace {

constexpr std::size_t kDateLength = 8;
constexpr std::size_t kTimePartLength = 6;  // hhmm and two blanks

// Characters 9 to 14 of a date-time value, as far as the value reaches.
std::string_view TimePart(std::string_view value) {
    return value.size() > kDateLength ? value.substr(kDateLength, kTimePartLength) : std::string_view{};
}

// A value without a time: its time part is blanks, or the value stops after the date.
bool HasNoTime(std::string_view value) {
    return TimePart(value).find_first_not_of(' ') == std::string_view::npos;
}

// substr that yields the empty text past the end instead of throwing.
std::string_view Part(std::string_view value, std::size_t pos, std::size_t count) {
    return pos < value.size() ? value.substr(pos, count) : std::string_view{};
}

}  // namespace

std::unique_ptr<GX6DataB> ItemEncoder::Encode(std::string_view tag, std::string_view value) {
    switch (DataIdOfTag(tag)) {
        case kDataIdDateTime:
            return EncodeDateTime(tag, value);
        case kDataIdByte:
            return EncodeByte(tag, value);
        default: {
            auto text = std::make_unique<GX6D1>();
            text->Set(value);
            return text;
        }
    }
}

std::unique_ptr<GX6DataB> ItemEncoder::EncodeDateTime(std::string_view tag, std::string_view value) {
    auto item = std::make_unique<GX6D4>();
    if (tag == "TIM1") startValue_.assign(value);
    if (value.empty()) return item;
    // An end without a time on the start's day is no end.
    if (tag == "TIM2" && HasNoTime(value) && Part(value, 0, kDateLength) == Part(startValue_, 0, kDateLength))
        return item;
    // Too short to hold a date: left unset rather than read past the value.
    if (value.size() < kDateLength) return item;
    std::optional<int> hour;
    std::optional<int> minute;
    if (!HasNoTime(value)) {
        hour = ReadDecimal(Part(value, 8, 2));
        minute = ReadDecimal(Part(value, 10, 2));
    }
    item->Set(ReadDecimal(value.substr(0, 4)), ReadDecimal(value.substr(4, 2)), ReadDecimal(value.substr(6, 2)), hour,
              minute);
    return item;
}

std::unique_ptr<GX6DataB> ItemEncoder::EncodeByte(std::string_view tag, std::string_view value) const {
    unsigned char byte = 0;
    if (tag == "ATTR")
        byte = 0x80;
    else if (tag == "CGR1")
        byte = static_cast<unsigned char>(category_ & 0xFF);
    else if (tag == "ATTM")
        byte = value == "*" ? 1 : 0;
    auto item = std::make_unique<GX6D6>();
    item->Set(byte);
    return item;
}

}  // namespace repacker
