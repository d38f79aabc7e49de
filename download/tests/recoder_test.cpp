// Recoding into the organizer's code page through iconv.
#include <gtest/gtest.h>

#include <string>

#include "recoder.hpp"

namespace download {
namespace {

TEST(TextRecoder, IntoTheCodePage) {
    const struct {
        std::string codePage;
        std::string text;
        std::string charset;
        std::string expected;
        size_t replaced;
        const char* why;
    } cases[] = {
        {"Windows-1252", "M\xC3\xBCller \xE2\x82\xAC", "UTF-8", "M\xFCller \x80", 0, "umlaut and euro sign"},
        {"Windows-1252", "\xE5\xB1\xB1\xE7\x94\xB0 Taro", "utf-8", "?? Taro", 2, "Japanese lacks a place"},
        {"Windows-1252", "caf\xE9", "ISO-8859-1", "caf\xE9", 0, "another declared charset"},
        {"Windows-1252", "\x8A\x9E", "SHIFT_JIS", "?", 1, "Shift-JIS character"},
        {"Windows-1252", "a\xC3(b", "UTF-8", "a?(b", 1, "malformed UTF-8 byte"},
        {"Windows-1252", "ab\xE2\x82", "UTF-8", "ab?", 1, "sequence cut off at the end"},
        {"Windows-1252", "M\xFCller", "", "M\xFCller", 0, "no charset: the PC's bytes"},
        {"Windows-1252", "M\xFCller", "X-NO-SUCH-CHARSET", "M\xFCller", 0, "unknown charset: unchanged"},
        {"1251", "\xD0\x94\xD0\xB0", "UTF-8", "\xC4\xE0", 0, "a code page by its number"},
        {"Windows-1252", std::string(100000, 'a'), "UTF-8", std::string(100000, 'a'), 0, "plain ASCII"},
        {"Windows-1252", "M\xFCller", "../../tmp/evil", "M\xFCller", 0, "a path is no charset name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TextRecoder recoder(c.codePage);
        EXPECT_EQ(recoder.ToCodePage(c.text, c.charset), c.expected);
        EXPECT_EQ(recoder.Replaced(), c.replaced);
    }
}

TEST(TextRecoder, KnowsWhichCodePagesExist) {
    EXPECT_TRUE(TextRecoder("Windows-1252").Usable());
    EXPECT_TRUE(TextRecoder("1250").Usable());
    EXPECT_FALSE(TextRecoder("no-such-code-page").Usable());
    EXPECT_FALSE(TextRecoder("/lib/x86_64-linux-gnu/gconv/ISO8859-1.so").Usable());
    EXPECT_EQ(IconvCodePageName("1252"), "CP1252");
    EXPECT_EQ(IconvCodePageName("ISO-8859-15"), "ISO-8859-15");
}

}  // namespace
}  // namespace download
