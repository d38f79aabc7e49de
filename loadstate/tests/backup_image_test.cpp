// Backup image files: a round trip keeps every byte, a damaged or foreign one is refused whole.
#include <gtest/gtest.h>

#include "loadstate/backup_image.hpp"

using namespace loadstate;

namespace {

// The blocks have uneven lengths and include a block of zero bytes, so the round trip must keep
// lengths and NULs exactly.
BackupImage SampleImage() {
    BackupImage image;
    image.model = 0x9201;
    image.firstWord = 3;
    image.date = "20261216203000";
    // The blocks are 2046 bytes, 2048 bytes and 4 bytes.
    image.blocks = {std::string(2046, 'a'), std::string(2048, '\0'), "tail"};
    return image;
}

TEST(BackupImageFile, RoundTripKeepsBlocksModelAndDate) {
    std::string bytes = EncodeImage(SampleImage());
    std::string reason;
    std::optional<BackupImage> back = DecodeImage(bytes, &reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(back->model, 0x9201u);
    EXPECT_EQ(back->firstWord, 3u);
    EXPECT_EQ(back->date, "20261216203000");
    EXPECT_EQ(back->blocks, SampleImage().blocks);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u) << "the standard CRC-32 check value";
}

TEST(BackupImageFile, DamagedOrForeignFilesAreRefused) {
    const std::string good = EncodeImage(SampleImage());
    struct Case {
        const char* why;
        std::string bytes;
        const char* reasonPart;
    };
    std::string flippedData = good;
    // Flips one bit beyond the header in the part the case calls data.
    flippedData[kImageHeaderSize + 12 + 1000] ^= 0x01;
    std::string flippedModel = good;
    // Byte 12 lies inside the header, where the case places the model.
    flippedModel[12] ^= 0x01;
    std::string flippedTable = good;
    // The first byte after the header, which the case calls a block length.
    flippedTable[kImageHeaderSize] ^= 0x01;
    const Case cases[] = {
        {"one bit of the data changed", flippedData, "damaged"},
        {"the model in the header changed", flippedModel, "header is damaged"},
        {"a block length changed", flippedTable, "damaged"},
        {"the last byte cut off", good.substr(0, good.size() - 1), "truncated"},
        {"a byte added", good + "x", "truncated"},
        {"only the header", good.substr(0, kImageHeaderSize), "truncated"},
        {"another kind of file", "BEGIN:VCARD\r\nEND:VCARD\r\n", "not an rvtool backup image"},
        {"an empty file", "", "not an rvtool backup image"},
    };
    // Each case must both be refused and give a reason containing the expected fragment. Bytes
    // added and bytes cut are both reported as truncated.
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(DecodeImage(c.bytes, &reason)) << c.why;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.why << ": " << reason;
    }
}

}  // namespace
