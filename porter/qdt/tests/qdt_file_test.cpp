/*
 * Tests how CQdtFile reads the container format. The file must start with the exact header line,
 * then hold type, title, category and data sections. The tests check the section values, the data
 * buffer with its added 0x1A end byte, the refusal texts, reading again, and the buffers used to
 * write and convert. Parts builds a valid file from groups of lines joined with CR LF, and each
 * case swaps or adds groups. ReadCase holds the results expected for such a file, with defaults
 * matching the default Parts. Every case is written to the same case.qdt and read through a new
 * CQdtFile.
 */
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qdt::CQdtFile;
using qdt_test::CrLf;
using qdt_test::Fixture;
using qdt_test::ReadAll;
using qdt_test::TempFolder;

TEST(CQdtFileRead, ScheduleAsTheFrontEndWritesIt) {
    const std::string path = Fixture("schedule.qdt");
    const std::string bytes = ReadAll(path);
    CQdtFile file(path);
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.TypeText(), "SCHEDULE");
    // The type codes seen in these tests are SCHEDULE 0, Contacts 1, Memo 2, ann 3, USERFILE 4,
    // and BASIC or My Programs 5.
    EXPECT_EQ(file.TypeCode(), 0);
    EXPECT_EQ(file.Title(), "week.vcs");
    EXPECT_EQ(file.Category(), "MISC.");
    // Description keeps each of its lines with its CR LF, so a section holding one empty line
    // gives just "\r\n".
    EXPECT_EQ(file.Description(), "\r\n");
    EXPECT_EQ(file.FileLength(), static_cast<std::int32_t>(bytes.size()));

    // The section runs from the line after "<DATA>" up to and including the first byte of
    // "</DATA>", which becomes the end byte.
    const std::size_t begin = bytes.find("<DATA>\r\n") + 8;
    const std::size_t end = bytes.find("</DATA>\r\n");
    EXPECT_EQ(file.DataOffset(), static_cast<std::int32_t>(begin));
    // The added 1 is the end byte that replaces the first byte of "</DATA>".
    EXPECT_EQ(file.DataSize(), static_cast<std::int32_t>(end - begin + 1));
    EXPECT_EQ(file.DataBuffer(), bytes.substr(begin, end - begin) + "\x1a");
    // Until a converted buffer is set, Payload returns the data section itself.
    EXPECT_EQ(file.Payload(), file.DataBuffer());
    EXPECT_EQ(file.ProgramImage(), "");

    qdt::CQdtToRv converter;
    ASSERT_TRUE(converter.Open(file.TypeCode(), file.DataBuffer()));
    EXPECT_EQ(converter.TargetApplicationCode(), 0x110);
    EXPECT_EQ(converter.DataLineCount(), 3u);  // the quote-blank-comma line included
}

TEST(CQdtFileRead, ContactsWithSectionsInAnotherOrder) {
    CQdtFile file(Fixture("contacts.qdt"));
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.TypeText(), "Contacts");
    EXPECT_EQ(file.TypeCode(), 1);
    EXPECT_EQ(file.Title(), "Friends");
    EXPECT_EQ(file.Category(), "PERSONAL");
    // Alert joins its lines with a lone LF, unlike Description, which keeps CR LF.
    EXPECT_EQ(file.Alert(), "Check the cable\nand the port\n");
    qdt::CQdtToRv converter;
    ASSERT_TRUE(converter.Open(file.TypeCode(), file.DataBuffer()));
    EXPECT_EQ(converter.DataLineCount(), 1u);
}

TEST(CQdtFileRead, LineFeedOnlyFileIsUnreadable) {
    CQdtFile file(Fixture("schedule_lf.qdt"));
    // A file whose lines end in LF alone is refused, and so are a missing path and a folder.
    EXPECT_FALSE(file.Read());
    CQdtFile missing(Fixture("no-such-file.qdt"));
    EXPECT_FALSE(missing.Read());
    CQdtFile folder(Fixture("program"));
    EXPECT_FALSE(folder.Read());
}

// The sections of a small valid file; cases replace or add lines.
struct Parts {
    std::vector<std::string> head = {"<VELTA QDT DATA>"};
    std::vector<std::string> type = {"<DATA TYPE>", "Memo", "</DATA TYPE>"};
    std::vector<std::string> title = {"<TITLE>", "Notes", "</TITLE>"};
    std::vector<std::string> category = {"<CATEGORY>", "MISC.", "</CATEGORY>"};
    std::vector<std::string> data = {"<DATA>", "0123456789", "</DATA>"};
    // The tail is empty by default; cases add sections after the data section here.
    std::vector<std::string> tail = {};

    std::string Text() const {
        std::vector<std::string> all;
        for (const auto* part : {&head, &type, &title, &category, &data, &tail})
            all.insert(all.end(), part->begin(), part->end());
        return CrLf(all);
    }
};

struct ReadCase {
    const char* name;
    std::string bytes;
    bool ok;
    std::string typeText = "Memo";
    std::int32_t typeCode = 2;
    std::string title = "Notes";
    std::string category = "MISC.";
    // The default of 13 is the 10 digits, CR LF, and the added end byte.
    std::int32_t dataSize = 13;
};

ReadCase Valid(const char* name, const Parts& parts) {
    return {name, parts.Text(), true};
}

TEST(CQdtFileRead, ContainerRules) {
    std::vector<ReadCase> cases;
    Parts p;
    cases.push_back(Valid("plain", p));

    // Resetting to a default Parts keeps changes from one group out of the next.
    p = {};
    p.head = {"<VELTA QDT DATA> "};
    cases.push_back({"first line with a trailing blank", p.Text(), false});
    p = {};
    p.head = {"<velta qdt data>"};
    cases.push_back({"first line in another case", p.Text(), false});
    cases.push_back({"text before line 1", " " + Parts{}.Text(), false});

    p = {};
    // The empty line and the blanks around the type are skipped, and the type is matched without
    // regard to case. TypeText keeps the lowercase spelling.
    p.type = {"<DATA TYPE>", "", "  schedule  ", "</DATA TYPE>"};
    cases.push_back({"type matched without case, kept as written", p.Text(), true, "schedule", 0});
    p.type = {"<DATA TYPE>", "My Programs", "</DATA TYPE>"};
    cases.push_back({"My Programs is no program download", p.Text(), true, "My Programs", 5});
    p.type = {"<DATA TYPE>", "USERFILE", "</DATA TYPE>"};
    cases.push_back({"user file", p.Text(), true, "USERFILE", 4});
    p.type = {"<DATA TYPE>", "ann", "</DATA TYPE>"};
    cases.push_back({"anniversaries", p.Text(), true, "ann", 3});
    p.type = {"<DATA TYPE>", "Pictures", "</DATA TYPE>"};
    // An unknown type stops the read, so the file is refused even though the rest is valid.
    cases.push_back({"unknown type ends the scan", p.Text(), false});
    p.type = {"<DATA TYPE>", "\tMemo", "</DATA TYPE>"};
    // Only blanks are trimmed, so a leading tab leaves a type that matches nothing.
    cases.push_back({"a tab is not trimmed", p.Text(), false});
    p.type = {};
    cases.push_back({"no type", p.Text(), false});

    p = {};
    p.title = {"<TITLE>", "First", "   ", "  Second  ", "</TITLE>"};
    // Blank lines are skipped and the last non-blank line is kept, trimmed of its blanks.
    cases.push_back({"last title line wins", p.Text(), true, "Memo", 2, "Second"});
    p.title = {"<TITLE>", "   ", "</TITLE>"};
    cases.push_back({"blank title", p.Text(), false});

    p = {};
    p.category = {"<CATEGORY>", "ABCDEFGHIJKLMNOP", "</CATEGORY>"};
    // The limit is 16 bytes inclusive, and 17 bytes is refused.
    cases.push_back({"category of 16 bytes", p.Text(), true, "Memo", 2, "Notes", "ABCDEFGHIJKLMNOP"});
    p.category = {"<CATEGORY>", "ABCDEFGHIJKLMNOPQ", "</CATEGORY>"};
    cases.push_back({"category of 17 bytes", p.Text(), false});
    p.category = {"<CATEGORY>", "ONE", "TWO", "</CATEGORY>"};
    cases.push_back({"category on two lines keeps the second", p.Text(), true, "Memo", 2, "Notes", "TWO"});
    p.category = {};
    cases.push_back({"no category", p.Text(), false});

    p = {};
    p.data = {"<DATA>", "</DATA>"};
    cases.push_back({"empty data section", p.Text(), false});
    p.data = {"<DATA>", "ab", "", "abcd", "</DATA>"};
    // The buffer is "ab\r\n" (4), "\r\n" (2) and "abcd\r\n" (6), which makes 12, plus the end byte
    // gives 13.
    cases.push_back({"data lines with CR LF plus one", p.Text(), true, "Memo", 2, "Notes", "MISC.", 13});
    p.data = {"<DATA>", "0123456789"};
    cases.push_back({"data section at the end without its closing tag", p.Text(), false});
    p.data = {"<DATA>", "0123456789", "</DATA>", "<DATA>", "</DATA>"};
    cases.push_back({"a second, empty data section", p.Text(), false});

    p = {};
    p.tail = {"<DESCRIPTION>", "a", "</TITLE>", "<TITLE>", "Other", "</TITLE>"};
    // The scan stops at the stray </TITLE>, so the later TITLE "Other" never replaces "Notes".
    cases.push_back({"a foreign closing tag ends the scan", p.Text(), true});
    p.tail = {"</TITLE>", "<TITLE>", "Other", "</TITLE>"};
    cases.push_back({"a closing tag outside ends the scan", p.Text(), true});
    p = {};
    p.type = {"</TITLE>", "<DATA TYPE>", "Memo", "</DATA TYPE>"};
    cases.push_back({"a closing tag outside, before the type", p.Text(), false});
    p = {};
    p.title = {"<TITLE>", "Notes", "<CATEGORY>", "X", "</CATEGORY>", "</TITLE>"};
    cases.push_back({"an opening tag inside a section", p.Text(), false});
    p = {};
    p.head = {"<VELTA QDT DATA>", "loose text", " <TITLE>", "<ICON>",    "<TITLE>",
              "</ICON>",          "<COMMENT>",  "x",        "</COMMENT>"};
    // This case differs from the next one only in the "<TITLE>" line inside <ICON>. That is an
    // opening tag inside a section, so the file is refused. " <TITLE>" with its leading blank
    // counts as loose text.
    cases.push_back({"loose text, untrimmed tags and ignored sections", p.Text(), false});
    p.head = {"<VELTA QDT DATA>", "loose text", " <TITLE>", "<ICON>",    "picture",
              "</ICON>",          "<COMMENT>",  "x",        "</COMMENT>"};
    cases.push_back(Valid("loose text and ignored sections", p));

    p = {};
    // The NUL goes in at byte 60, before any data section is reached, so no data section is found.
    cases.push_back({"a NUL byte ends the text", p.Text().substr(0, 60) + std::string("\0", 1) + p.Text(), false});
    std::string eof = p.Text();
    eof.insert(eof.find("<CATEGORY>"), "\x1a");
    cases.push_back({"a 0x1A byte ends the text", eof, false});
    cases.push_back({"a file of one line", "<VELTA QDT DATA>", false});
    cases.push_back({"an empty file", "", false});

    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQdtFile file(folder.Write("case.qdt", c.bytes));
        // ASSERT stops the whole test at the first case whose acceptance is wrong, so the checks
        // below never run on a wrong file.
        ASSERT_EQ(file.Read(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(file.TypeText(), c.typeText);
        EXPECT_EQ(file.TypeCode(), c.typeCode);
        EXPECT_EQ(file.Title(), c.title);
        EXPECT_EQ(file.Category(), c.category);
        EXPECT_EQ(file.DataSize(), c.dataSize);
        EXPECT_EQ(file.DataBuffer().size(), static_cast<std::size_t>(c.dataSize));
        EXPECT_EQ(file.DataBuffer().back(), '\x1a');
        // Apart from the end byte, the buffer is exactly the file bytes starting at DataOffset.
        EXPECT_EQ(file.DataBuffer().substr(0, c.dataSize - 1),
                  std::string_view(c.bytes).substr(static_cast<std::size_t>(file.DataOffset()), c.dataSize - 1));
    }
}

// A refused file says where it stopped making sense and what was expected there, for the
// second line of the downloader's message.
TEST(CQdtFileRead, RefusalSaysWhereAndWhy) {
    struct ProblemCase {
        const char* why;
        std::string bytes;
        std::string problem;
    };
    std::vector<ProblemCase> cases;
    Parts p;
    p.head = {"<VELTA QDT DATA> "};
    cases.push_back({"the first line is not the header exactly", p.Text(), "line 1: expected <VELTA QDT DATA>"});
    cases.push_back({"nothing at all", "", "the file is empty"});
    p = {};
    p.type = {"<DATA TYPE>", "Pictures", "</DATA TYPE>"};
    cases.push_back({"a type the organizer lacks", p.Text(), "line 3: \"Pictures\" is no known data type"});
    p = {};
    p.type = {};
    cases.push_back({"no type section", p.Text(), "line 11: expected <DATA TYPE> with a known type after the header"});
    p = {};
    p.title = {"<TITLE>", "   ", "</TITLE>"};
    cases.push_back({"a blank title", p.Text(), "line 14: expected <TITLE> with a title after the header"});
    p = {};
    p.category = {};
    cases.push_back({"no category", p.Text(), "line 11: expected <CATEGORY> with a category after the header"});
    p.category = {"<CATEGORY>", "ABCDEFGHIJKLMNOPQ", "</CATEGORY>"};
    cases.push_back({"a category the organizer cannot hold", p.Text(),
                     "line 9: the category \"ABCDEFGHIJKLMNOPQ\" is longer than 16 bytes"});
    p = {};
    p.data = {};
    cases.push_back({"no data section", p.Text(), "line 11: expected <DATA> after the header"});
    p.data = {"<DATA>", "</DATA>"};
    cases.push_back({"an empty data section", p.Text(), "line 11: the <DATA> section holds no lines"});
    p.data = {"<DATA>", "0123456789"};
    cases.push_back({"cut short inside the data section", p.Text(), "byte 129: the file ends inside the data section"});
    p = {};
    p.title = {"<TITLE>", "Notes", "<CATEGORY>", "X", "</CATEGORY>", "</TITLE>"};
    cases.push_back({"a section opened inside another", p.Text(), "line 7: expected </TITLE> before <CATEGORY>"});
    p = {};
    p.type = {"</TITLE>", "<DATA TYPE>", "Memo", "</DATA TYPE>"};
    cases.push_back({"a closing tag before anything was opened", p.Text(), "line 2: </TITLE> closes no open section"});
    p = {};
    std::string eof = p.Text();
    eof.insert(eof.find("MISC."), "\x1a");
    cases.push_back(
        {"an end byte inside the category", eof, "byte 89: an end byte (0x1A) ends the text inside <CATEGORY>"});
    std::string nul = p.Text();
    nul.insert(nul.find("Notes"), std::string("\0", 1));
    cases.push_back({"a NUL byte inside the title", nul, "byte 60: a NUL byte ends the text inside <TITLE>"});

    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CQdtFile file(folder.Write("case.qdt", c.bytes));
        ASSERT_FALSE(file.Read());
        EXPECT_EQ(file.Problem(), c.problem);
        // A container problem leaves MissingFile empty; that field is for the named files of
        // program downloads.
        EXPECT_EQ(file.MissingFile(), "");
    }
    // A file read afterwards has no problem left over.
    CQdtFile file(folder.Write("case.qdt", Parts{}.Text()));
    EXPECT_TRUE(file.Read());
    EXPECT_EQ(file.Problem(), "");
}

TEST(CQdtFileRead, TextSectionsKeepTheirLines) {
    Parts p;
    p.tail = {"<DESCRIPTION>", "a",         " b ",   "</DESCRIPTION>", "<ALERT>",   "x", "", "y",
              "</ALERT>",      "<CONTENT>", "FIRST", " BIN_PROG_1 ",   "</CONTENT>"};
    TempFolder folder;
    CQdtFile file(folder.Write("text.qdt", p.Text()));
    ASSERT_TRUE(file.Read());
    // Description keeps inner blanks and CR LF. Alert keeps its empty line, joined with LF.
    // Content keeps only its last line, without trimming, unlike Title.
    EXPECT_EQ(file.Description(), "a\r\n b \r\n");
    EXPECT_EQ(file.Alert(), "x\n\ny\n");
    EXPECT_EQ(file.Content(), " BIN_PROG_1 ");
    // Sections after the data section leave the data buffer unchanged.
    EXPECT_EQ(file.DataBuffer(), "0123456789\r\n\x1a");
}

TEST(CQdtFileRead, ReadingAgainReplacesEverything) {
    TempFolder folder;
    Parts p;
    p.tail = {"<DESCRIPTION>", "a", "</DESCRIPTION>"};
    const std::string path = folder.Write("again.qdt", p.Text());
    CQdtFile file(path);
    ASSERT_TRUE(file.Read());
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.Description(), "a\r\n");
    // Overwriting the file with only the header makes the next Read fail and clear all earlier
    // results, with TypeCode back to -1.
    qdt_test::WriteAll(path, "<VELTA QDT DATA>\r\n");
    EXPECT_FALSE(file.Read());
    EXPECT_EQ(file.Title(), "");
    EXPECT_EQ(file.DataBuffer(), "");
    EXPECT_EQ(file.TypeCode(), -1);
}

TEST(CQdtFileBuffers, CopyWriteAndConvertedBuffer) {
    TempFolder folder;
    CQdtFile file(Fixture("schedule.qdt"));
    ASSERT_TRUE(file.Read());
    const std::string section(file.DataBuffer());

    // CopyDataSection returns a separate copy, while MutableDataBuffer writes into the stored
    // section.
    std::string copy = file.CopyDataSection();
    EXPECT_EQ(copy, section);
    copy[0] = 'X';
    EXPECT_EQ(file.DataBuffer(), section);

    file.MutableDataBuffer()[0] = 'v';
    EXPECT_EQ(file.DataBuffer()[0], 'v');
    file.MutableDataBuffer()[0] = section[0];

    // The write includes the end byte and replaces an existing file. It fails when the folder does
    // not exist.
    ASSERT_TRUE(file.WriteDataSection(folder.File("gx6in")));
    EXPECT_EQ(ReadAll(folder.File("gx6in")), section);         // the end byte is written too
    ASSERT_TRUE(file.WriteDataSection(folder.File("gx6in")));  // truncates
    EXPECT_EQ(ReadAll(folder.File("gx6in")), section);
    EXPECT_FALSE(file.WriteDataSection(folder.File("no-such-folder/gx6in")));

    EXPECT_FALSE(file.HasConvertedBuffer());
    // Converted text may hold NUL bytes. ConvertedSize counts all 8 of them.
    ASSERT_TRUE(file.SetConvertedText(std::string("box\0file", 8)));
    EXPECT_TRUE(file.HasConvertedBuffer());
    EXPECT_EQ(file.ConvertedSize(), 8);
    EXPECT_EQ(file.Payload(), std::string("box\0file", 8));
    file.ReleaseConvertedBuffer();
    EXPECT_EQ(file.Payload(), section);

    folder.Write("gx6out", "\"F\",\"S1:MEMO.BOX\"\r\n\x1a");
    // A loaded file replaces the payload. A failed load drops the converted buffer, so Payload
    // falls back to the data section.
    ASSERT_TRUE(file.LoadConvertedBuffer(folder.File("gx6out")));
    EXPECT_EQ(file.Payload(), "\"F\",\"S1:MEMO.BOX\"\r\n\x1a");
    EXPECT_FALSE(file.LoadConvertedBuffer(folder.File("missing")));
    EXPECT_FALSE(file.HasConvertedBuffer());
    EXPECT_EQ(file.Payload(), section);

    CQdtFile unread(Fixture("schedule.qdt"));
    // A file that was never read has no section to write, and its payload is empty.
    EXPECT_FALSE(unread.WriteDataSection(folder.File("nothing")));
    EXPECT_EQ(unread.Payload(), "");
}

TEST(RequiredMemoryText, RoundsToKilobytes) {
    struct Case {
        std::int32_t size;
        const char* text;
    };
    // Sizes below 1024 show " < 1". Larger ones round to the nearest kilobyte: 1535 gives 1, and
    // 1536 (1.5 KB) gives 2. The largest int32 still gives 2097152.
    const std::vector<Case> cases = {{0, " < 1"},  {1, " < 1"},        {1023, " < 1"},
                                     {1024, " 1"}, {1535, " 1"},       {1536, " 2"},
                                     {2047, " 2"}, {1048576, " 1024"}, {2147483647, " 2097152"}};
    for (const auto& c : cases) EXPECT_EQ(qdt::RequiredMemoryText(c.size), c.text) << c.size;
}

}  // namespace
