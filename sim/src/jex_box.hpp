#pragma once
// The JEX organizer's category boxes: the category list and the box file built from it.
#include <string>
#include <vector>

#include "bytes.hpp"

namespace sim::jex {

// One entry of a category box: a state byte (0xFF free) and a name.
struct Category {
    uint8_t state = 0xF0;
    Bytes name;
};

constexpr uint8_t kFreeSlot = 0xFF;

// The category box names the organizer keeps, one per application.
const std::vector<std::string>& BoxNames();

// "Business,~,~Old,OTHERS": names; "~" is a free slot, "~OLD" a free slot holding OLD.
std::vector<Category> ParseCategoryList(const std::string& list);

// The organizer's category box file: the box name and CR LF as text head, then a header
// whose offset word points at the category record, whose three size fields count the bytes
// from themselves to the end, then the entries.
Bytes BuildBox(const std::string& name, const std::vector<Category>& categories);

struct ParsedBox {
    std::string name;
    uint8_t marker = 0;
    std::vector<Category> categories;
    std::vector<std::string> problems;  // empty when every size and offset agrees
};
ParsedBox ParseBox(const Bytes& box);
// How many bytes a box occupies, read from its own size field once enough has arrived;
// 0 while more bytes are needed to tell.
size_t BoxLengthSoFar(const Bytes& prefix, bool& malformed);

// The record's view of a box.
std::string BoxJson(const Bytes& box, const ParsedBox& parsed);

}  // namespace sim::jex
