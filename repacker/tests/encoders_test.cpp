/*
 * Pins the bytes that the repacker's item encoder and item classes write. Each case feeds a tag
 * and a text value through ItemEncoder, writes the resulting item, and compares both its Size and
 * its bytes. DataIdOfTag and ReadDecimal are also checked on their own. BeginLine is called before
 * date items because a TIM1 seen on the same line changes how a later TIM2 is encoded, and the
 * next BeginLine forgets it. The last tests show what unset GX6 items write or throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decimal.hpp"
#include "gx6_data.hpp"
#include "item_encoder.hpp"

namespace repacker {

namespace {

// Builds the expected bytes from ints. Each value is cast to char, so 0x80 to 0xFF keep their bit
// pattern and compare equal with what Write appends.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Eight 0xFF bytes. This is what a date-time item writes when it was never set, or when its value
// was judged to be no date.
const std::string kUnsetDate(8, '\xFF');

// Collects whatever an item's Write appends into a fresh string, so each case compares the item's
// whole output.
std::string Written(const GX6DataB& item) {
    std::string out;
    item.Write(out);
    return out;
}

TEST(DataIdOfTag, GivesTheKindOfEveryTag) {
    const struct {
        const char* tag;
        int id;
    } cases[] = {{"ATTR", 6}, {"CGR1", 6}, {"ATTM", 6}, {"SRPT", 6}, {"DATE", 4}, {"ANN1", 4}, {"TIM1", 4},
                 {"TIM2", 4}, {"ALRM", 4}, {"MEM1", 1}, {"NAME", 1}, {"FREG", 1}, {"attr", 1}, {"", 1}};
    // The cases expect 6 only for the four listed upper-case tags and 4 for the date-time tags.
    // Any other tag, including lower-case "attr" and the empty tag, falls to 1.
    for (const auto& c : cases) EXPECT_EQ(DataIdOfTag(c.tag), c.id) << c.tag;
}

TEST(ReadDecimal, ReadsLeadingNumber) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"13", 13}, {"  42", 42}, {"\t7", 7}, {"-5", -5},   {"+9", 9},         {"abc", 0},
                 {"", 0},    {"12ab", 12}, {"- 3", 0}, {"0012", 12}, {"4294967297", 1}, {"-2147483648", INT32_MIN}};
    // The cases fix the rule. Leading blanks and tabs are skipped, and one sign is allowed
    // directly before the digits. Digits are read up to the first non-digit, and 0 is returned
    // when no digit starts the number. "4294967297" is 2^32 + 1 and gives 1, so the value wraps
    // modulo 2^32 rather than clamping.
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << '"' << c.text << '"';
}

// Date-time items: the start value seen on the line, the tag and the value give 8 bytes.
TEST(ItemEncoder, DateTimeItems) {
    // Worked case: "199912311530  " gives year 1999 as 0x07CF (high byte first), month 12 as 0x0C,
    // day 31 as 0x1F, hour 15 as 0x0F and minute 30 as 0x1E, then two zero bytes. A date followed
    // only by blanks writes 0xFF into all four time bytes instead.
    const struct {
        const char* start;  // TIM1 value of the line, nullptr: no TIM1 before
        const char* tag;
        std::string value;
        std::string bytes;
    } cases[] = {
        {nullptr, "TIM1", "199912311530  ", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0x0F, 0x1E, 0, 0})},
        {nullptr, "TIM1", "19991231      ", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF})},
        {nullptr, "DATE", "19991231", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF})},
        {nullptr, "ALRM", "", kUnsetDate},
        {nullptr, "ANN1", "20000229      ", Bytes({0x07, 0xD0, 0x02, 0x1D, 0xFF, 0xFF, 0xFF, 0xFF})},
        {nullptr, "DATE", "000101010000  ", Bytes({0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0, 0})},
        // An end without a time on the start's day is no end; on another day it is a date.
        {"19991231      ", "TIM2", "19991231      ", kUnsetDate},
        {"199912311530  ", "TIM2", "19991231      ", kUnsetDate},
        {"19991231      ", "TIM2", "20000102      ", Bytes({0x07, 0xD0, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"19991231      ", "TIM2", "199912312359  ", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0x17, 0x3B, 0, 0})},
        {"199912311530  ", "TIM2", "19991231", kUnsetDate},
        {"19991231      ", "ALRM", "19991231      ", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF})},
        // Values too short for a date are left unset; a clipped time part reads what is there.
        {nullptr, "TIM1", "1999", kUnsetDate},
        {nullptr, "TIM1", "1999123", kUnsetDate},
        {nullptr, "TIM1", "199912311", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0x01, 0x00, 0, 0})},
        {nullptr, "TIM1", "19991231153", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0x0F, 0x03, 0, 0})},
        {nullptr, "TIM1", "199912311530", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0x0F, 0x1E, 0, 0})},
        {nullptr, "TIM1", "19991231   ", Bytes({0x07, 0xCF, 0x0C, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF})},
        // Non-digits read as the decimal rule says; out-of-range parts keep their low 8 bits.
        {nullptr, "TIM1", "abcd12311530  ", Bytes({0x00, 0x00, 0x0C, 0x1F, 0x0F, 0x1E, 0, 0})},
        {nullptr, "TIM1", "1999 1 2 9 7  ", Bytes({0x07, 0xCF, 0x01, 0x02, 0x09, 0x07, 0, 0})},
    };
    for (const auto& c : cases) {
        // A fresh encoder per case means no TIM1 start from an earlier case can carry over.
        ItemEncoder encoder(13);
        encoder.BeginLine();
        // The start item itself is discarded; only its effect on the following TIM2 or ALRM is
        // checked.
        if (c.start) encoder.Encode("TIM1", c.start);
        const auto item = encoder.Encode(c.tag, c.value);
        // A date-time item is 8 bytes in every case here, including the unset ones.
        EXPECT_EQ(item->Size(), 8) << c.tag << " '" << c.value << "'";
        EXPECT_EQ(Written(*item), c.bytes) << c.tag << " '" << c.value << "'";
    }
}

// After BeginLine the previous TIM1 no longer counts. A TIM2 on the same day therefore becomes a
// plain date, where on the start's own line it would be left unset.
TEST(ItemEncoder, StartValueIsForgottenAtTheNextLine) {
    ItemEncoder encoder(13);
    encoder.BeginLine();
    encoder.Encode("TIM1", "19991231      ");
    encoder.BeginLine();
    EXPECT_EQ(Written(*encoder.Encode("TIM2", "19991231      ")),
              Bytes({0x07, 0xCF, 0x0C, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// CGR1 takes the encoder's category, not its own value. For 300 only the low byte 0x2C is written,
// and -1 gives 0xFF. ATTR writes 0x80 for any value, ATTM writes 1 only for exactly "*", and both
// SRPT values give 0.
TEST(ItemEncoder, ByteItems) {
    const struct {
        int32_t category;
        const char* tag;
        const char* value;
        int byte;
    } cases[] = {
        {13, "ATTR", " ", 0x80}, {13, "ATTR", "xyz", 0x80}, {13, "ATTR", "", 0x80}, {13, "CGR1", "4D4953432E", 0x0D},
        {5, "CGR1", "", 0x05},   {300, "CGR1", "7", 0x2C},  {-1, "CGR1", "", 0xFF}, {13, "ATTM", "*", 1},
        {13, "ATTM", " ", 0},    {13, "ATTM", "1", 0},      {13, "ATTM", "* ", 0},  {13, "ATTM", "", 0},
        {13, "SRPT", "00", 0},   {13, "SRPT", "17", 0},
    };
    for (const auto& c : cases) {
        ItemEncoder encoder(c.category);
        encoder.BeginLine();
        const auto item = encoder.Encode(c.tag, c.value);
        EXPECT_EQ(item->Size(), 1) << c.tag;
        EXPECT_EQ(Written(*item), Bytes({c.byte})) << c.tag << " '" << c.value << "'";
    }
}

// Text is copied byte for byte except that 0x1F becomes a carriage return. Blanks, doubled quotes
// and an embedded NUL pass through unchanged, and Size equals the byte count. No BeginLine call is
// needed for text.
TEST(ItemEncoder, TextItems) {
    const struct {
        std::string value;
        std::string bytes;
    } cases[] = {
        {"Milk", "Milk"},
        {"Line1\x1FLine2\x1F", "Line1\rLine2\r"},
        {"", ""},
        {"  blanks kept ", "  blanks kept "},
        {"say \"\"hi\"\"", "say \"\"hi\"\""},
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& c : cases) {
        ItemEncoder encoder(13);
        const auto item = encoder.Encode("MEM1", c.value);
        EXPECT_EQ(item->Size(), static_cast<int16_t>(c.bytes.size()));
        EXPECT_EQ(Written(*item), c.bytes);
    }
}

TEST(GX6DataB, ItemsThatNeedAValueRefuseToBeWrittenUnset) {
    std::string out;
    // An item of kind 6 that was never set throws DataNotSet rather than writing anything, so
    // nothing reaches out.
    EXPECT_THROW(GX6D6().Write(out), GX6DataB::DataNotSet);
    GX6D1 text;
    EXPECT_EQ(text.Size(), 0);
    text.Write(out);
    GX6D4().Write(out);
    // The unset text item added no bytes, so out holds only the unset date-time item's eight 0xFF
    // bytes.
    EXPECT_EQ(out, kUnsetDate);
}

TEST(GX6D4, HourWithoutMinute) {
    GX6D4 item;
    item.Set(2024, 2, 29, 7, std::nullopt);
    // With the minute given as nullopt, hour 7 is still written but the minute byte stays 0xFF.
    // 2024 is 0x07E8 and day 29 is 0x1D.
    EXPECT_EQ(Written(item), Bytes({0x07, 0xE8, 0x02, 0x1D, 0x07, 0xFF, 0x00, 0x00}));
}

}  // namespace

}  // namespace repacker
