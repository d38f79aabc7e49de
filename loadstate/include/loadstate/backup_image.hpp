#pragma once
// The file a backup is kept in: a header (magic, model, date, length, checksums), the block
// lengths and the organizer's bytes. A file that is not such an image, or is damaged, is
// refused as a whole, so nothing of it reaches an organizer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loadstate {

struct BackupImage {
    uint32_t model = 0;               // model code of the organizer it came from
    uint32_t firstWord = 0;           // the organizer's word in front of its first block
    std::string date;                 // YYYYMMDDhhmmss, the PC's local time when it was made
    std::vector<std::string> blocks;  // as the organizer sent them; restored the same way
};

inline constexpr size_t kImageHeaderSize = 64;

std::string EncodeImage(const BackupImage& image);
// Nothing, with the reason, for a file that is not a complete, undamaged image.
std::optional<BackupImage> DecodeImage(std::string_view bytes, std::string* reason);

// A model code as it is shown: "0x9200".
std::string ModelText(uint32_t model);

uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace loadstate
