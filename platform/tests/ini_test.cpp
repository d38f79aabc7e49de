/*
 * Tests ReadProfileString, ReadProfileInt and WriteProfileString on files in a private temporary
 * folder. kSample mixes CRLF endings, blanks, quotes, an '=' inside a value and a second section
 * that differs only in case. The write tests compare the whole file text, so every untouched line
 * must survive exactly as it was.
 */
#include "platform/ini.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform_test::ReadAll;
using platform_test::WriteAll;

namespace {

class IniTest : public ::testing::Test {
protected:
    // Declared before file, so the folder exists when file's initializer calls FilePath. Each test
    // gets a new folder, which is removed with the fixture.
    platform::PrivateTempFolder folder;
    std::string file = folder.FilePath("Porter.ini");
};

const char* kSample =
    "; settings\r\n"
    "[Commport]\r\n"
    "Port=3\r\n"
    "  Mode = 1  \r\n"
    "Timeout=5000ms\r\n"
    "Negative=-12\r\n"
    "Plus=+7\r\n"
    "Text=abc\r\n"
    "Empty=\r\n"
    "Big=4294967297\r\n"
    "\r\n"
    "[Window]\r\n"
    "Caption=\"  My Title  \"\r\n"
    "MBCaption=Downloader\r\n"
    "Equation=a=b\r\n"
    "[commport]\r\n"
    "Port=9\r\n";

TEST_F(IniTest, ReadsStringsWithoutRegardToCaseAndWithDefaults) {
    WriteAll(file, kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Commport", "Port", "3"},
        {"COMMPORT", "port", "3"},              // names without regard to case; first section wins
        {"Commport", "Mode", "1"},              // blanks around key and value dropped
        {"Window", "Caption", "  My Title  "},  // quotes removed, inner blanks kept
        {"Window", "Equation", "a=b"},          // the first '=' separates
        {"Commport", "Empty", ""},
        {"Commport", "Missing", "dflt"},
        {"Missing", "Port", "dflt"},
        {"Window", "Port", "dflt"},  // keys belong to their own section
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ReadProfileString(c.section, c.key, "dflt", file), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(platform::ReadProfileString("Commport", "Port", "dflt", folder.FilePath("none.ini")), "dflt");
}

TEST_F(IniTest, ReadsLeadingDecimalNumbers) {
    WriteAll(file, kSample);
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"Port", 3}, {"Mode", 1},   {"Timeout", 5000}, {"Negative", -12}, {"Plus", 7},
        {"Text", 0}, {"Empty", -1}, {"Missing", -1},   {"Big", 1},  // an overlong number keeps its low 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ReadProfileInt("Commport", c.key, -1, file), c.expected) << c.key;
    EXPECT_EQ(platform::ReadProfileInt("Commport", "Port", 6, folder.FilePath("none.ini")), 6);
}

TEST_F(IniTest, WritesKeepEveryOtherLine) {
    WriteAll(file, kSample);
    // The key is found without regard to case and rewritten with the spelling given, with CRLF
    // kept. A new key follows its section's last key, and a new section is appended after a blank
    // line.
    ASSERT_TRUE(platform::WriteProfileString("COMMPORT", "port", "4", file));
    ASSERT_TRUE(platform::WriteProfileString("Window", "NewKey", "x y", file));
    ASSERT_TRUE(platform::WriteProfileString("TypeIdentify", "Type", "1", file));
    std::string expected = kSample;
    expected.replace(expected.find("Port=3"), 6, "port=4");
    // 14 is the length of "Equation=a=b\r\n", so NewKey lands right after that line.
    expected.replace(expected.find("Equation=a=b\r\n") + 14, 0, "NewKey=x y\r\n");
    expected += "\r\n[TypeIdentify]\r\nType=1\r\n";
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_EQ(platform::ReadProfileInt("Commport", "Port", -1, file), 4);
}

TEST_F(IniTest, NewKeyGoesBeforeTheBlankLinesOfItsSection) {
    WriteAll(file, "[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(platform::WriteProfileString("a", "z", "3", file));
    EXPECT_EQ(ReadAll(file), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

TEST_F(IniTest, WriteCreatesFileAndFolders) {
    std::string nested = folder.Path() + "/a/b/Porter.ini";
    ASSERT_TRUE(platform::WriteProfileString("Commport", "Mode", "0", nested));
    // A file created by a write uses LF endings.
    EXPECT_EQ(ReadAll(nested), "[Commport]\nMode=0\n");
    ASSERT_TRUE(platform::WriteProfileString("Commport", "Port", "2", nested));
    EXPECT_EQ(ReadAll(nested), "[Commport]\nMode=0\nPort=2\n");
}

TEST_F(IniTest, WriteKeepsFileModeAndRefusesLineBreaks) {
    WriteAll(file, "[A]\nx=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(platform::WriteProfileString("A", "x", "2", file));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A value with a line break, a key containing '=' and an empty section name are all refused,
    // and the file stays as the last good write left it.
    EXPECT_FALSE(platform::WriteProfileString("A", "x", "2\n[B]", file));
    EXPECT_FALSE(platform::WriteProfileString("A", "x=y", "2", file));
    EXPECT_FALSE(platform::WriteProfileString("", "x", "2", file));
    EXPECT_EQ(ReadAll(file), "[A]\nx=2\n");
}

TEST_F(IniTest, WriteFailsWhenFolderCannotBeMade) {
    // A plain file stands where a folder would have to be made.
    WriteAll(folder.FilePath("plain"), "");
    EXPECT_FALSE(platform::WriteProfileString("A", "x", "1", folder.FilePath("plain") + "/x.ini"));
}

}  // namespace
