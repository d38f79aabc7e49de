// Writes the lines and numbers of the GX box file format.
#include "box_format.hpp"

namespace repacker {

namespace {

// Every line written here ends with these two bytes, excluding the terminating null.
constexpr char kLineEnd[] = "\r\n";

// Writes the low 16 bits, high byte first, and drops any higher bits; for example 0x1234 becomes
// 0x12 0x34.
void AppendU16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// High half first, so 0x00010203 becomes 00 01 02 03.
void AppendU32(std::string& out, uint32_t value) {
    AppendU16(out, value >> 16);
    AppendU16(out, value & 0xFFFF);
}

}  // namespace

void AppendFLine(std::string& out, const AppTable& table) {
    out += "\"F\",\"";
    out += table.fileName;
    out += '"';
    out += kLineEnd;
}

// Each item adds 2 bytes of data id, 4 of tag, 2 of name length and the name itself. For
// anniversaries: 6 + (8+9) + (8+9) + (8+11) = 59.
void AppendITLine(std::string& out, const AppTable& table) {
    // Bytes after the length field: count, entries, 0xFF 0xFF and CR LF.
    uint32_t length = 6;
    for (const BoxItem& item : table.items) length += 8 + static_cast<uint32_t>(item.boxName.size());
    out += "\"IT\",";
    AppendU32(out, length);
    AppendU16(out, static_cast<uint32_t>(table.items.size()));
    for (const BoxItem& item : table.items) {
        AppendU16(out, static_cast<uint32_t>(DataIdOfTag(item.tag)));
        out += item.tag;
        AppendU16(out, static_cast<uint32_t>(item.boxName.size()));
        out += item.boxName;
    }
    out += "\xFF\xFF";
    out += kLineEnd;
}

// The 14 fixed bytes after the length field are: record number 2, marker 4, rest length 4, count
// 2, CR LF 2.
void AppendDLine(std::string& out, uint16_t recordNumber, const std::vector<std::unique_ptr<GX6DataB>>& items) {
    uint32_t itemBytes = 0;
    for (const auto& item : items) itemBytes += static_cast<uint16_t>(item->Size());
    const auto count = static_cast<uint32_t>(items.size());
    const uint32_t length = 14 + 2 * count + itemBytes;
    out += "\"D\",";
    AppendU32(out, length);
    AppendU16(out, recordNumber);
    out += "\xFF\xFF\xFF\x80";
    // This counts the item count, sizes and item bytes, but not the CR LF. Two items of 1 and 8
    // bytes give length 27 and rest 15.
    AppendU32(out, length - 12);
    AppendU16(out, count);
    for (const auto& item : items) AppendU16(out, static_cast<uint16_t>(item->Size()));
    for (const auto& item : items) item->Write(out);
    out += kLineEnd;
}

}  // namespace repacker
