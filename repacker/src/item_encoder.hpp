#pragma once
// Turns the values of one data line into box items.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gx6_data.hpp"

namespace repacker {

// Turns the values of one data line, tag by tag in table order, into box items. The start
// time (TIM1) of the line decides whether an end time (TIM2) without a time is kept.
class ItemEncoder {
public:
    // category: the category number of the command line; its low 8 bits fill every CGR1.
    explicit ItemEncoder(int32_t category) : category_(category) {}

    // Call before the first item of every data line.
    void BeginLine() { startValue_.clear(); }
    std::unique_ptr<GX6DataB> Encode(std::string_view tag, std::string_view value);

private:
    std::unique_ptr<GX6DataB> EncodeDateTime(std::string_view tag, std::string_view value);
    std::unique_ptr<GX6DataB> EncodeByte(std::string_view tag, std::string_view value) const;

    int32_t category_;
    std::string startValue_;
};

}  // namespace repacker
