/*
 * Tests the TQP and TBASE64 codecs. Each test feeds a buffer and its byte count to Decode or
 * Encode, then reads the result through GetData and GetLength. The quoted-printable cases cover
 * escapes, soft line breaks after any line end, and a failing Decode that leaves no data behind.
 * Encoding is checked against exact text and then by decoding that text back to the input. For
 * base64, Decode returns the text unchanged, while Encode pads to groups of four characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec.hpp"

namespace download {
namespace {

// One quoted-printable input with the result Decode must return and the output it must leave.
struct DecodeCase {
    std::string input;
    bool ok;
    std::string output;  // as a C string
    // The byte count GetLength must report. It can exceed the C string's length when a zero byte
    // is decoded: "a=00b" gives "a" but 3.
    int length;
};

TEST(QuotedPrintable, DecodesEscapesSoftBreaksAndRefusesMalformedEscapes) {
    // "=4a" shows lower-case hex digits are accepted. A closing "=" with no line break after it is
    // dropped. "==" is refused because the second "=" is not a hex digit.
    const DecodeCase cases[] = {
        {"a=3Db", true, "a=b", 3},
        {"=41=42", true, "AB", 2},
        {"=4a", true, "J", 1},
        {"abc=", true, "abc", 3},
        {"abc=\r\ndef", true, "abcdef", 6},
        {"abc=\ndef", true, "abcdef", 6},
        {"abc=\rdef", true, "abcdef", 6},
        {"abc=\n\ndef", true, "abcdef", 6},
        {"=C3=A9", true, "\xC3\xA9", 2},
        {"", true, "", 0},
        {"a=00b", true, "a", 3},
        {"ab=4", false, "", 0},
        {"ab=4G", false, "", 0},
        {"ab=G4x", false, "", 0},
        {"==", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // A fresh codec for each case, so no output from an earlier case can leak into this one.
        TQP codec;
        EXPECT_EQ(codec.Decode(c.input.data(), static_cast<int>(c.input.size())), c.ok);
        if (c.ok) {
            ASSERT_NE(codec.GetData(), nullptr);
            // Building the string from the C pointer stops at the first zero byte, so only the
            // length check sees the bytes after it.
            EXPECT_EQ(std::string(codec.GetData()), c.output);
            EXPECT_EQ(codec.GetLength(), c.length);
        } else {
            // A refused input leaves no partial output: the data pointer is null.
            EXPECT_EQ(codec.GetData(), nullptr);
        }
    }
}

// The same object decodes twice, and the second call fails, so the output of the first call must
// not survive it.
TEST(QuotedPrintable, EveryCallStartsFromAnEmptyOutput) {
    TQP codec;
    ASSERT_TRUE(codec.Decode("abc", 3));
    EXPECT_FALSE(codec.Decode("=4", 2));
    EXPECT_EQ(codec.GetData(), nullptr);
    EXPECT_EQ(codec.GetLength(), 0);
}

// "a " ends with "=" so the trailing space is not lost. Seventy-four "y" plus a three-column "=E9"
// would reach column 77, past 75, so the soft break comes before the escape. CR LF in the input is
// escaped rather than kept as a line break.
TEST(QuotedPrintable, EncodesWithSoftBreaksAfter75Columns) {
    const std::string letters80(80, 'x');
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"a ", "a ="},   {letters80, std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
        {"\xE9", "=E9"}, {"a=b\r\n", "a=3Db=0D=0A"},
        {"", ""},        {std::string(74, 'y') + "\xE9", std::string(74, 'y') + "=\r\n=E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TQP codec;
        ASSERT_TRUE(codec.Encode(c.input.data(), static_cast<int>(c.input.size())));
        EXPECT_EQ(std::string(codec.GetData()), c.output);
        TQP back;
        // The encoded text must decode back to the exact input bytes.
        ASSERT_TRUE(back.Decode(codec.GetData(), codec.GetLength()));
        // Built with an explicit length so bytes after a zero byte are compared too.
        EXPECT_EQ(std::string(back.GetData(), static_cast<size_t>(back.GetLength())), c.input);
    }
}

// Decode of "TWFu" yields "TWFu", not "Man": this codec's Decode leaves base64 text as written.
TEST(Base64, DecodingLeavesTheTextAsWrittenAndEncodingIsStandard) {
    TBASE64 codec;
    ASSERT_TRUE(codec.Decode("TWFu", 4));
    EXPECT_STREQ(codec.GetData(), "TWFu");
    EXPECT_EQ(codec.GetLength(), 4);

    const struct {
        std::string input;
        std::string output;
    } cases[] = {{"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"", ""}};
    for (const auto& c : cases) {
        // The same codec serves every case, so each Encode replaces the previous output.
        ASSERT_TRUE(codec.Encode(c.input.data(), static_cast<int>(c.input.size())));
        EXPECT_STREQ(codec.GetData(), c.output.c_str());
    }
}

}  // namespace
}  // namespace download
