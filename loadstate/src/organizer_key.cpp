// The organizer's key from its system information.
#include "loadstate/organizer_key.hpp"

#include <cstdio>

#include "loadstate/backup_image.hpp"

namespace loadstate {

namespace {

void AppendLittleEndian(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

// Packs the model code and three info fields as little-endian bytes, the byte field widened to
// four, and takes their CRC-32. The key is "rv-", then the model's low 16 bits as four lower-case
// hex digits, then the CRC as eight. The same fields give the same key on any host.
std::string OrganizerKey(const KSCSYSINFO& info) {
    std::string identity;
    AppendLittleEndian(identity, info.dwModelCode);
    AppendLittleEndian(identity, info.dwInfo72);
    AppendLittleEndian(identity, info.dwInfo84);
    AppendLittleEndian(identity, info.bInfo88);
    char key[32];
    std::snprintf(key, sizeof key, "rv-%04x-%08x", info.dwModelCode & 0xFFFFu, Crc32(identity));
    return key;
}

}  // namespace loadstate
