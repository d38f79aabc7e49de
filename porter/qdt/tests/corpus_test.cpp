// Damaged files must be refused or read within their bytes, never crash the reader. The
// sanitizer build turns any read past a buffer into a failure here.
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qdt_test::Fixture;
using qdt_test::ReadAll;
using qdt_test::TempFolder;

// Reads path and, when the reader accepts it, checks what a valid record promises and runs
// the data-section reader over it. Returns whether the file was accepted.
bool ReadAndCheck(const std::string& path) {
    qdt::CQdtFile file(path);
    if (!file.Read()) {
        // Every refusal tells the user why.
        EXPECT_TRUE(!file.Problem().empty() || !file.MissingFile().empty());
        return false;
    }
    EXPECT_FALSE(file.TypeText().empty());
    EXPECT_FALSE(file.Title().empty());
    EXPECT_GE(file.Category().size(), 1u);
    EXPECT_LE(file.Category().size(), 16u);
    const std::string_view data = file.DataBuffer();
    EXPECT_GE(data.size(), 1u);
    EXPECT_EQ(data.back(), '\x1a');
    EXPECT_LE(static_cast<std::int64_t>(file.DataOffset()) + static_cast<std::int64_t>(data.size()), file.FileLength());
    EXPECT_LE(file.BinaryTailOffset(), file.FileLength());
    for (int type = 0; type <= 5; ++type) {
        qdt::CQdtToRv converter;
        if (converter.Open(type, data)) {
            std::vector<std::string_view> fields;
            for (std::size_t i = 0; i < converter.DataLineCount(); ++i)
                EXPECT_EQ(converter.DataLineFields(i, fields), static_cast<int>(converter.ItemFields().size()));
        }
    }
    return true;
}

std::vector<std::string> Originals() {
    return {Fixture("schedule.qdt"), Fixture("contacts.qdt"), Fixture("program/game.qdt")};
}

TEST(Corpus, StoredDamagedFiles) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Fixture("corpus"))) {
        SCOPED_TRACE(entry.path().string());
        ReadAndCheck(entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(Corpus, EveryTruncation) {
    TempFolder folder;
    for (const auto& original : Originals()) {
        const std::string bytes = ReadAll(original);
        // The program file's names resolve beside the copy.
        for (const char* beside : {"levels.dat", "readme.txt"})
            fs::copy_file(Fixture(std::string("program/") + beside), folder.File(beside),
                          fs::copy_options::overwrite_existing);
        int accepted = 0;
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            SCOPED_TRACE(original + " cut at " + std::to_string(length));
            if (ReadAndCheck(folder.Write("cut.qdt", std::string_view(bytes).substr(0, length)))) ++accepted;
        }
        // Only cuts that keep the first byte of the line after the data section can pass.
        EXPECT_GT(accepted, 0) << original;
        EXPECT_TRUE(ReadAndCheck(folder.File("cut.qdt"))) << original;
    }
}

TEST(Corpus, SingleByteDamage) {
    TempFolder folder;
    const std::string damage = std::string("\0\x1a\r\n<\"/,", 8) + "\xff";
    for (const auto& original : Originals()) {
        const std::string bytes = ReadAll(original);
        for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
            for (const char byte : damage) {
                std::string changed = bytes;
                changed[pos] = byte;
                SCOPED_TRACE(original + " byte " + std::to_string(pos));
                ReadAndCheck(folder.Write("damaged.qdt", changed));
            }
        }
    }
}

TEST(Corpus, RandomDamage) {
    TempFolder folder;
    std::mt19937 random(20261216);
    for (const auto& original : Originals()) {
        const std::string bytes = ReadAll(original);
        for (int round = 0; round < 1500; ++round) {
            std::string changed = bytes;
            const int edits = 1 + static_cast<int>(random() % 8);
            for (int e = 0; e < edits && !changed.empty(); ++e) {
                const std::size_t pos = random() % changed.size();
                switch (random() % 3) {
                    case 0:
                        changed[pos] = static_cast<char>(random());
                        break;
                    case 1:
                        changed.erase(pos, 1 + random() % 16);
                        break;
                    default:
                        changed.insert(pos, std::string(1 + random() % 4, "\r\n\"<,\0\x1a"[random() % 7]));
                        break;
                }
            }
            SCOPED_TRACE(original + " round " + std::to_string(round));
            ReadAndCheck(folder.Write("random.qdt", changed));
            // The section reader also meets damaged sections directly.
            qdt::CQdtToRv converter;
            converter.Open(static_cast<int>(random() % 4), changed.substr(changed.size() / 3));
        }
    }
}

}  // namespace
