// Encoding and checking backup image files.
#include "loadstate/backup_image.hpp"

#include <array>
#include <cstdio>
#include <cstring>

namespace loadstate {

namespace {

// Every image starts with these eight bytes; `DecodeImage` refuses anything else before reading
// further.
constexpr std::string_view kMagic = "RVTOOLBK";
constexpr uint32_t kFormatVersion = 1;
// Blocks larger than a link packet can carry cannot have come from an organizer.
constexpr uint32_t kLargestBlock = 65535;

// Header layout (little-endian): magic 0..7, version 8, model 12, first word 16, block count
// 20, payload length 24 (64 bit), date 32..47, data checksum 48, header checksum 52.
constexpr size_t kVersionAt = 8, kModelAt = 12, kFirstWordAt = 16, kCountAt = 20, kLengthAt = 24, kDateAt = 32,
                 kDateSize = 16, kDataCrcAt = 48, kHeaderCrcAt = 52;

// Writes `value` little-endian over four bytes that already exist at `at`; that is why
// `EncodeImage` sizes the header and the length table before calling it.
void Put32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds the value from byte 3 down to byte 0, so the bytes 01 02 03 04 give 0x04030201. The
// caller must make sure `at + 4` is within `in`.
uint32_t Get32(std::string_view in, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    return value;
}

// The table is built once, on first use, from the reflected polynomial 0xEDB88320 of the common
// CRC-32.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Always returns false, and leaves `reason` alone when it is null.
bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

}  // namespace

// Pads to at least four upper-case hex digits, so 0x12 gives "0x0012".
std::string ModelText(uint32_t model) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", model);
    return text;
}

// `crc` is the result of an earlier call, inverted on entry and on exit. Chaining therefore works:
// passing Crc32(a) while hashing b gives the CRC of a followed by b.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
    const auto& table = CrcTable();
    crc = ~crc;
    for (char byte : bytes) crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The layout is the header, then one 32-bit length per block, then the blocks in order. The data
// checksum covers everything after the header, length table included.
std::string EncodeImage(const BackupImage& image) {
    size_t payload = 0;
    for (const std::string& block : image.blocks) payload += block.size();
    // The header starts zero-filled, so unused bytes and the end of the date are zero.
    std::string out(kImageHeaderSize, '\0');
    out.reserve(kImageHeaderSize + 4 * image.blocks.size() + payload);
    out.replace(0, kMagic.size(), kMagic);
    Put32(out, kVersionAt, kFormatVersion);
    Put32(out, kModelAt, image.model);
    Put32(out, kFirstWordAt, image.firstWord);
    Put32(out, kCountAt, static_cast<uint32_t>(image.blocks.size()));
    Put32(out, kLengthAt, static_cast<uint32_t>(payload & 0xFFFFFFFFu));
    Put32(out, kLengthAt + 4, static_cast<uint32_t>(static_cast<uint64_t>(payload) >> 32));
    // At most 15 date bytes are copied, so the 16-byte field always ends in a zero byte for
    // `DecodeImage` to stop at.
    out.replace(kDateAt, std::min(image.date.size(), kDateSize - 1), image.date, 0, kDateSize - 1);
    std::string lengths(4 * image.blocks.size(), '\0');
    for (size_t i = 0; i < image.blocks.size(); ++i)
        Put32(lengths, 4 * i, static_cast<uint32_t>(image.blocks[i].size()));
    out += lengths;
    for (const std::string& block : image.blocks) out += block;
    // Both checksums must come last, in this order: the header checksum covers bytes 0..51, which
    // include the data checksum at 48.
    Put32(out, kDataCrcAt, Crc32(std::string_view(out).substr(kImageHeaderSize)));
    Put32(out, kHeaderCrcAt, Crc32(std::string_view(out).substr(0, kHeaderCrcAt)));
    return out;
}

// Checks run outside in: magic, header checksum, version, overall length, data checksum, then the
// block table. `reason` is set only when a check fails.
std::optional<BackupImage> DecodeImage(std::string_view bytes, std::string* reason) {
    if (bytes.size() < kImageHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
        Fail(reason, "not an rvtool backup image");
        return std::nullopt;
    }
    if (Get32(bytes, kHeaderCrcAt) != Crc32(bytes.substr(0, kHeaderCrcAt))) {
        Fail(reason, "the image header is damaged (checksum mismatch)");
        return std::nullopt;
    }
    if (Get32(bytes, kVersionAt) != kFormatVersion) {
        Fail(reason, "the image was written in an unknown format version " + std::to_string(Get32(bytes, kVersionAt)));
        return std::nullopt;
    }
    // Held in 64 bits so that `count * 4` cannot overflow.
    const uint64_t count = Get32(bytes, kCountAt);
    const uint64_t payload = Get32(bytes, kLengthAt) | (static_cast<uint64_t>(Get32(bytes, kLengthAt + 4)) << 32);
    const uint64_t rest = bytes.size() - kImageHeaderSize;
    // With 2 blocks and a payload of 10, exactly 18 bytes must follow the header. An image with no
    // blocks is refused.
    if (count == 0 || count * 4 > rest || rest - count * 4 != payload) {
        Fail(reason, "the image is truncated or has extra bytes (its length does not match its header)");
        return std::nullopt;
    }
    if (Get32(bytes, kDataCrcAt) != Crc32(bytes.substr(kImageHeaderSize))) {
        Fail(reason, "the image is damaged (checksum mismatch)");
        return std::nullopt;
    }
    BackupImage image;
    image.model = Get32(bytes, kModelAt);
    image.firstWord = Get32(bytes, kFirstWordAt);
    std::string_view date = bytes.substr(kDateAt, kDateSize);
    image.date = std::string(date.substr(0, date.find('\0')));
    size_t at = kImageHeaderSize + 4 * count;
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t length = Get32(bytes, kImageHeaderSize + 4 * i);
        total += length;
        // The running total is checked at each block, so `substr` never starts past the payload.
        // Any block larger than a link packet fails.
        if (length > kLargestBlock || total > payload) {
            Fail(reason, "the image's block table does not match its data");
            return std::nullopt;
        }
        image.blocks.emplace_back(bytes.substr(at, length));
        at += length;
    }
    // Catches tables whose lengths add up to less than the payload.
    if (total != payload) {
        Fail(reason, "the image's block table does not match its data");
        return std::nullopt;
    }
    return image;
}

}  // namespace loadstate
