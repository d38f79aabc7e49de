/*
 * Tests how CQdtFile reads program downloads: the binary image after the <BIN> line, the PFILE,
 * DFILE and NFILE lines of the data section, and how DataSize adds up the image and the named
 * files. The ProgramFolder fixture gives each test a fresh folder holding data.bin and
 * sub/inner.bin, plus a second folder outside it with secret.txt. ReadWith writes prog.qdt from a
 * fixed header, the given data lines and 100 NUL bytes after <BIN>, then reads it, replacing file_
 * on each call. Names are resolved beside the qdt file, and a name that leads outside that folder
 * makes Read fail.
 */
#include "qdt/qdt_file.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qdt::CQdtFile;
using qdt_test::CrLf;
using qdt_test::Fixture;
using qdt_test::ReadAll;
using qdt_test::TempFolder;

TEST(ProgramFiles, BinaryTailAndFilesBesideTheQdtFile) {
    const std::string path = Fixture("program/game.qdt");
    const std::string bytes = ReadAll(path);
    CQdtFile file(path);
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.TypeText(), "BASIC");
    EXPECT_EQ(file.TypeCode(), 5);
    EXPECT_EQ(file.Content(), "BIN_PROG_1");

    // Adding 7 skips the length of "<BIN>\r\n", so the expected tail starts at the first image
    // byte.
    const std::size_t tail = bytes.find("<BIN>\r\n") + 7;
    EXPECT_EQ(file.BinaryTailOffset(), static_cast<std::int32_t>(tail));
    EXPECT_EQ(file.ProgramImage(), bytes.substr(tail));
    EXPECT_EQ(file.ProgramImage().size(), 1000u);
    EXPECT_EQ(file.ProgramFileName(), "GAME.BAS");

    // The expected paths are the fixture folder made absolute and normalized, then joined with "/"
    // and the name.
    const std::string folder = fs::absolute(Fixture("program")).lexically_normal().string();
    EXPECT_EQ(file.DataFilePaths(), std::vector<std::string>{folder + "/levels.dat"});
    EXPECT_EQ(file.FurtherFileName(), "readme.txt");
    EXPECT_EQ(file.FurtherFilePath(), folder + "/readme.txt");

    // 1000 bytes of image, 500 of data file, 24 of further file.
    EXPECT_EQ(file.DataSize(), 1524);
    // 1524 bytes is below the 1536 that rounds up to 2, so the text shows 1 kilobyte.
    EXPECT_EQ(qdt::RequiredMemoryText(file.DataSize()), " 1");
    // The data buffer stays the data section, whatever the program files add up to.
    EXPECT_EQ(file.DataBuffer(), "PFILE:GAME.BAS\r\nDFILE:levels.dat\r\nNFILE:readme.txt\r\nother line\r\n\x1a");
}

TEST(ProgramFiles, NameOutsideTheFolderCountsAsMissing) {
    CQdtFile file(Fixture("program/escape.qdt"));
    // The escape.qdt fixture names a file outside its folder, so Read refuses the whole file.
    EXPECT_FALSE(file.Read());
}

// A program download whose data section is the given lines, in a fresh folder.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(folder_.File("sub"));
        folder_.Write("data.bin", std::string(300, 'd'));
        folder_.Write("sub/inner.bin", std::string(40, 'i'));
        // A separate temp folder gives absolute names, relative ".." names and links a real target
        // outside folder_.
        outside_ = std::make_unique<TempFolder>();
        outside_->Write("secret.txt", "private");
    }

    bool ReadWith(const std::vector<std::string>& dataLines, const std::string& type = "BASIC") {
        std::vector<std::string> lines = {"<VELTA QDT DATA>", "<DATA TYPE>", type, "</DATA TYPE>", "<TITLE>", "Prog",
                                          "</TITLE>",         "<CATEGORY>",  "P",  "</CATEGORY>",  "<DATA>"};
        lines.insert(lines.end(), dataLines.begin(), dataLines.end());
        lines.insert(lines.end(), {"</DATA>", "<BIN>"});
        // The 100 NUL bytes after the <BIN> line become the program image of BASIC files.
        file_ = std::make_unique<CQdtFile>(folder_.Write("prog.qdt", CrLf(lines) + std::string(100, '\0')));
        return file_->Read();
    }

    TempFolder folder_;
    std::unique_ptr<TempFolder> outside_;
    std::unique_ptr<CQdtFile> file_;
};

TEST_F(ProgramFolder, ResolvesNamesBesideTheFile) {
    // Lowercase "dfile:" and " PFILE:x" with a leading blank are not recognized, so
    // ProgramFileName stays empty. The size is 300 for data.bin, 40 for inner.bin and 300 more for
    // data.bin named again by NFILE.
    ASSERT_TRUE(ReadWith({"DFILE:data.bin", "DFILE:sub/inner.bin", "dfile:ignored", " PFILE:x", "NFILE:data.bin"}));
    EXPECT_EQ(file_->DataFilePaths(),
              (std::vector<std::string>{folder_.File("data.bin"), folder_.File("sub/inner.bin")}));
    EXPECT_EQ(file_->FurtherFilePath(), folder_.File("data.bin"));
    EXPECT_EQ(file_->ProgramFileName(), "");
    EXPECT_EQ(file_->DataSize(), 300 + 40 + 300);

    // "MY PROGRAMS" also counts as a program download. With no DFILE or NFILE, DataSize is just
    // the 100-byte image.
    ASSERT_TRUE(ReadWith({"PFILE:P.BAS"}, "MY PROGRAMS"));
    EXPECT_EQ(file_->DataSize(), 100);
    EXPECT_EQ(file_->ProgramImage(), std::string(100, '\0'));

    // Any other spelling of the type is no program download: the names stay unresolved.
    ASSERT_TRUE(ReadWith({"DFILE:missing.bin"}, "basic"));
    EXPECT_EQ(file_->TypeCode(), 5);
    EXPECT_TRUE(file_->DataFilePaths().empty());
    // Here DataSize is the plain section: 17 bytes of line, 2 of CR LF and 1 end byte, which is
    // 20.
    EXPECT_EQ(file_->DataSize(), static_cast<std::int32_t>(std::string("DFILE:missing.bin\r\n").size() + 1));
}

TEST_F(ProgramFolder, RefusesNamesThatLeaveTheFolder) {
    fs::create_symlink(outside_->File("secret.txt"), folder_.File("link-out"));
    fs::create_symlink(outside_->Path(), folder_.File("dir-out"));
    fs::create_symlink(folder_.File("data.bin"), folder_.File("link-in"));
    // This gives a relative name that climbs out of folder_ through "..".
    const std::string relativeOut =
        fs::relative(outside_->File("secret.txt"), folder_.Path()).string();  // "../qdt-test-.../secret.txt"

    struct Case {
        std::string line;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"DFILE:" + outside_->File("secret.txt"), false},  // absolute
        {"NFILE:" + outside_->File("secret.txt"), false},
        {"DFILE:" + relativeOut, false},
        {"DFILE:sub/../data.bin", false},  // ".." even when it would stay inside
        {"DFILE:link-out", false},
        {"NFILE:dir-out/secret.txt", false},
        {"DFILE:missing.bin", false},
        {"NFILE:missing.bin", false},
        {"DFILE:sub", false},  // a folder is no file to send
        {"DFILE:", false},
        {"DFILE:./data.bin", true},
        {"DFILE:link-in", true},  // a link that stays inside is fine
        {"NFILE:sub/inner.bin", true},
    };
    for (const auto& c : cases) {
        // Each case adds a PFILE line, so only the DFILE or NFILE line decides whether Read
        // succeeds.
        EXPECT_EQ(ReadWith({"PFILE:P.BAS", c.line}), c.ok) << c.line;
    }
    ASSERT_TRUE(ReadWith({"DFILE:link-in"}));
    // The accepted link is reported under its own name, not under the path of its target.
    EXPECT_EQ(file_->DataFilePaths(), std::vector<std::string>{folder_.File("link-in")});
}

TEST_F(ProgramFolder, ReadThroughARelativePath) {
    const fs::path before = fs::current_path();
    // The working directory is changed so that the relative path "sub/rel.qdt" resolves. It is
    // restored before the ASSERT so that a failure cannot leave it changed for later tests.
    fs::current_path(folder_.Path());
    std::vector<std::string> lines = {
        "<VELTA QDT DATA>", "<DATA TYPE>", "BASIC",       "</DATA TYPE>", "<TITLE>",         "Prog",   "</TITLE>",
        "<CATEGORY>",       "P",           "</CATEGORY>", "<DATA>",       "DFILE:inner.bin", "</DATA>"};
    folder_.Write("sub/rel.qdt", CrLf(lines));
    CQdtFile file("sub/rel.qdt");
    const bool ok = file.Read();
    fs::current_path(before);
    ASSERT_TRUE(ok);
    // inner.bin is found in sub beside rel.qdt, not in the working directory, and the path comes
    // back normalized.
    EXPECT_EQ(file.DataFilePaths(),
              std::vector<std::string>{fs::path(folder_.File("sub/inner.bin")).lexically_normal().string()});
}

}  // namespace
