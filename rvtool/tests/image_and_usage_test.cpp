// Backup image files (a damaged or foreign one is refused whole) and the command line.
#include <gtest/gtest.h>

#include "applications.hpp"
#include "backup_image.hpp"
#include "command_line.hpp"

using namespace rvtool;

namespace {

// Three blocks of different sizes, one made only of NUL bytes and a short last one, so a round
// trip has to keep embedded zeros and a block smaller than the others.
BackupImage SampleImage() {
    BackupImage image;
    image.model = 0x9201;
    image.firstWord = 3;
    image.date = "20261216203000";
    image.blocks = {std::string(2046, 'a'), std::string(2048, '\0'), "tail"};
    return image;
}

TEST(BackupImageFile, RoundTripKeepsBlocksModelAndDate) {
    std::string bytes = EncodeImage(SampleImage());
    std::string reason;
    // The reason text is only printed if decoding fails; on success nothing checks its content.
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
    // The flip lands 1000 bytes past the 12 bytes that follow the header, inside block content, so
    // the decoder has to notice a change in the data itself and not only in the header or the
    // length table.
    flippedData[kImageHeaderSize + 12 + 1000] ^= 0x01;
    std::string flippedModel = good;
    // Byte 12 lies inside the header, where the case says the model is kept, so the expected
    // reason names the header rather than the data.
    flippedModel[12] ^= 0x01;
    std::string flippedTable = good;
    // The first byte after the header belongs to the table of block lengths, per the case below.
    flippedTable[kImageHeaderSize] ^= 0x01;
    // An image one byte too long is also reported as "truncated", and an empty file counts as
    // foreign rather than truncated, so the expected parts follow the decoder's wording and not
    // the nature of the change.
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
    // Each case needs both a refusal and a reason that contains its phrase, so a refusal for the
    // wrong reason still fails.
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(DecodeImage(c.bytes, &reason)) << c.why;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.why << ": " << reason;
    }
}

TEST(CommandLine, OptionsInAnyOrderAndUsageErrors) {
    std::string error;
    // Options come before and after the command and its operand, and --wait uses the joined
    // "=value" form, so parsing must not depend on the order of the arguments.
    auto parsed =
        ParseCommandLine({"--port", "/dev/ttyUSB0", "export", "contacts", "-o", "out.vcf", "--wait=5"}, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->command, "export");
    EXPECT_EQ(parsed->operands, std::vector<std::string>{"contacts"});
    EXPECT_EQ(parsed->port, "/dev/ttyUSB0");
    EXPECT_EQ(parsed->output, "out.vcf");
    EXPECT_EQ(parsed->waitSeconds, 5u);

    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* errorPart;
    };
    // The last three cases need only the option's name or the topic in the message, because the
    // full wording is left to the parser.
    const Case cases[] = {
        {"nothing to do", {}, "no command"},
        {"a command rvtool does not have", {"format"}, "unknown command"},
        {"an option rvtool does not have", {"info", "--colour"}, "unknown option"},
        {"a value missing at the end", {"backup", "-o"}, "needs a value"},
        {"a wait of no seconds", {"info", "--wait", "0"}, "--wait"},
        {"a wait that is no number", {"info", "--wait=soon"}, "--wait"},
        {"a user interface the back-ends lack", {"info", "--ui=desktop"}, "user interface"},
    };
    // The error string is shared across cases, so every failing parse has to write its own message
    // or a stale one would be found.
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseCommandLine(c.args, &error)) << c.why;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.why << ": " << error;
    }
}

// Names match regardless of case, codes parse as hex with 0x or as decimal (768 is 0x0300), and a
// code such as 0x0201 is accepted and counted as Contacts.
TEST(Applications, NamesAndCodes) {
    EXPECT_EQ(ParseApplication("Contacts")->code, 0x0200);
    EXPECT_EQ(ParseApplication("schedule")->code, 0x0110);
    EXPECT_EQ(ParseApplication("anniversaries")->code, 0x3800);
    EXPECT_EQ(ParseApplication("memos")->code, 0x0300);
    EXPECT_EQ(ParseApplication("0x0201")->kind, AppKind::Contacts);
    EXPECT_EQ(ParseApplication("768")->code, 0x0300);
    EXPECT_EQ(ParseApplication("0x3100")->kind, AppKind::Other);
    EXPECT_FALSE(ParseApplication("0x0400")) << "no record table on the link";
    EXPECT_FALSE(ParseApplication("notes"));
    // A sign in front is refused, even when a hex prefix follows it.
    EXPECT_FALSE(ParseApplication("-0x300"));
}

}  // namespace
