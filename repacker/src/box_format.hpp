#pragma once
// The lines of a box file. Numbers are unsigned big-endian; every line ends with CR LF and
// the file with the single byte 0x1A.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_tables.hpp"
#include "gx6_data.hpp"

namespace repacker {

inline constexpr char kBoxFileEnd = '\x1a';

// "F","<file name>" CR LF
void AppendFLine(std::string& out, const AppTable& table);
// "IT", length, item count, one entry per item (data id, tag, box name), 0xFF 0xFF, CR LF.
void AppendITLine(std::string& out, const AppTable& table);
// "D", length, record number, 0xFF 0xFF 0xFF 0x80, length of the rest, item count, item
// sizes, item bytes, CR LF. The items are in table order.
void AppendDLine(std::string& out, uint16_t recordNumber, const std::vector<std::unique_ptr<GX6DataB>>& items);

}  // namespace repacker
