// Random and truncated data sections: the converter either completes a well-formed box file
// or stops with a message; it never crashes (run under the sanitizer build as well).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "qdt_read.hpp"
#include "recording_ui.hpp"
#include "sample_sections.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace repacker {

namespace {

// Reads a big-endian unsigned value; at() throws std::out_of_range when the box ends too early.
uint32_t BigEndian(const std::string& box, std::size_t pos, std::size_t bytes) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(box.at(pos + i));
    return value;
}

// Walks a complete box file by its length fields; false at the first inconsistency.
::testing::AssertionResult WellFormed(const std::string& box) {
    const std::size_t fEnd = box.find("\r\n");
    if (box.rfind("\"F\",\"", 0) != 0 || fEnd == std::string::npos) return ::testing::AssertionFailure() << "no F line";
    std::size_t pos = fEnd + 2;
    if (box.compare(pos, 5, "\"IT\",") != 0) return ::testing::AssertionFailure() << "no IT line";
    // The 4-byte length counts every byte after itself up to and including the line's end, which
    // must be FF FF CR LF.
    const uint32_t itLength = BigEndian(box, pos + 5, 4);
    const uint32_t count = BigEndian(box, pos + 9, 2);
    pos += 9 + itLength;
    if (box.compare(pos - 4, 4, "\xFF\xFF\r\n") != 0) return ::testing::AssertionFailure() << "IT line length";
    // Record numbers start at 1 and must rise by one per D line.
    for (uint32_t expectedRecord = 1; box.compare(pos, 4, "\"D\",") == 0; ++expectedRecord) {
        const uint32_t length = BigEndian(box, pos + 4, 4);
        // The number is compared modulo 65536 because it is written in 16 bits; the field at
        // pos+18 must repeat the IT line's item count.
        if (BigEndian(box, pos + 8, 2) != (expectedRecord & 0xFFFF) || BigEndian(box, pos + 14, 4) != length - 12 ||
            BigEndian(box, pos + 18, 2) != count)
            return ::testing::AssertionFailure() << "D line header at " << pos;
        uint32_t sizes = 0;
        for (uint32_t i = 0; i < count; ++i) sizes += BigEndian(box, pos + 20 + 2 * i, 2);
        // For example, with 3 items of sizes 5, 0 and 7 the length must be 14 + 6 + 12 = 32, the
        // field at pos+14 must be 20, and the whole line takes 8 + 32 = 40 bytes.
        if (length != 14 + 2 * count + sizes) return ::testing::AssertionFailure() << "D line length at " << pos;
        pos += 8 + length;
        if (box.compare(pos - 2, 2, "\r\n") != 0) return ::testing::AssertionFailure() << "D line end at " << pos;
    }
    // Exactly one 0x1A byte must follow the last D line.
    if (pos + 1 != box.size() || box[pos] != '\x1A') return ::testing::AssertionFailure() << "end byte";
    return ::testing::AssertionSuccess();
}

// $TMPDIR when set; otherwise memory-backed /dev/shm where there is one, since the corpus
// tests write thousands of small files (ten times faster there than on a disk).
std::string FastScratchBase() {
    const char* base = std::getenv("TMPDIR");
    if (base != nullptr && *base != '\0') return base;
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
}

class Corpus : public ::testing::Test {
protected:
    // Converts one section; checks that a completed run left a well-formed box file and a
    // failed one said why.
    void Check(const std::string& section, int32_t category = 13) {
        platform_test::WriteAll(dir_.FilePath("in"), section);
        RecordingUi ui;
        bool completed = false;
        {
            // The reader is destroyed before the output is read, so the box file is closed and
            // committed by then.
            QDTRead reader(dir_.FilePath("in"), dir_.FilePath("out"), category, ui);
            try {
                // Only Abort is caught; any other exception escapes and fails the test.
                while (reader.Step() != 0) {}
                completed = true;
            } catch (const QDTRead::Abort&) {}
        }
        if (completed) {
            EXPECT_TRUE(ui.Messages().empty());
            EXPECT_TRUE(WellFormed(platform_test::ReadAll(dir_.FilePath("out"))));
        } else {
            // The input always exists here, so no open-error message comes before the single one
            // that Fail shows.
            EXPECT_EQ(ui.Messages().size(), 1u);
        }
        ++(completed ? completed_ : failed_);
    }

    // Declared before dir_ so that TMPDIR is already set when dir_ is created, since members are
    // initialized in declaration order.
    platform_test::ScopedEnv tmpdir_{"TMPDIR", FastScratchBase()};
    platform::PrivateTempFolder dir_;
    int completed_ = 0;
    int failed_ = 0;
};

// Every prefix of every sample, from empty to whole; the empty one fails at the version line.
TEST_F(Corpus, EveryTruncationOfTheSamples) {
    for (const auto& sample : samples::kSections)
        for (std::size_t length = 0; length <= sample.section.size(); ++length)
            Check(sample.section.substr(0, length), sample.category);
    // Both outcomes must occur, or the truncations tested nothing.
    EXPECT_GT(completed_, 0);
    EXPECT_GT(failed_, 0);
}

TEST_F(Corpus, RandomMutationsOfTheSamples) {
    // Bytes that matter to the grammar come up often.
    static const std::string kAlphabet = "\"\",,,\r\n\n\x1A\x1F 0123456789DCIT#xX\t";
    // A fixed seed keeps the corpus the same from run to run.
    std::mt19937 random(20240601);
    for (int round = 0; round < 1500; ++round) {
        const auto& sample = samples::kSections[random() % std::size(samples::kSections)];
        std::string section = sample.section;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !section.empty(); ++e) {
            const std::size_t at = random() % section.size();
            // One byte in four is arbitrary; the rest come from the alphabet above.
            const char byte =
                random() % 4 == 0 ? static_cast<char>(random() % 256) : kAlphabet[random() % kAlphabet.size()];
            switch (random() % 4) {
                case 0:
                    section[at] = byte;
                    break;
                case 1:
                    section.insert(at, 1, byte);
                    break;
                case 2:
                    // Erases 1 to 8 bytes; erase stops at the end of the section.
                    section.erase(at, 1 + random() % 8);
                    break;
                default:  // a slice of the section repeated elsewhere
                    // Copies up to 39 bytes from at, at a position drawn from the size before the
                    // insertion.
                    section.insert(random() % section.size(), section.substr(at, random() % 40));
                    break;
            }
        }
        // Any 32-bit category, including negative ones after the cast.
        Check(section, static_cast<int32_t>(random()));
    }
    EXPECT_GT(completed_, 0);
    EXPECT_GT(failed_, 0);
}

TEST_F(Corpus, RandomDataLinesUnderValidHeaders) {
    static const std::string kLetters = "ADEMU";
    static const std::string kTags[] = {"ATTR", "CGR1", "TIM1", "TIM2", "ALRM", "ATTM", "SRPT", "MEM1",
                                        "TTL1", "DATE", "ANN1", "NAME", "FRE1", "FREG", "QMEM", "RMRK"};
    static const std::string kValueBytes = "\"\",, 0123456789*\x1F\tab";
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // From 1 to 12 item columns after the "I" tag.
        const int columns = 1 + static_cast<int>(random() % 12);
        std::string section = samples::kHeader + "\"C\",\"" + kLetters[random() % 5] + "\",\" \"\r\n";
        std::string items = "\"I\"";
        std::string titles = "\"T\"";
        for (int c = 0; c < columns; ++c) {
            items += ",\"" + kTags[random() % std::size(kTags)] + "\"";
            titles += ",\"t\"";
        }
        section += items + "\r\n" + titles + "\r\n";
        const int lines = static_cast<int>(random() % 8);
        for (int l = 0; l < lines; ++l) {
            std::string line = "\"D\"";
            // From 0 to columns + 2 fields, so lines may have too few or extra fields; with 0 the
            // line is just "\"D\"", one value, which Write1D rejects as strange data.
            const int fields = static_cast<int>(random() % (columns + 3));
            for (int f = 0; f < fields; ++f) {
                line += ',';
                const int length = static_cast<int>(random() % 16);
                for (int i = 0; i < length; ++i) line += kValueBytes[random() % kValueBytes.size()];
            }
            // One line in five ends with LF alone, so Write1D finds no CR to strip.
            section += line + (random() % 5 == 0 ? "\n" : "\r\n");
        }
        // Sections without the end byte end at the end of the file, where ReadLine returns false
        // and the data ends.
        if (random() % 2) section += "\x1A";
        Check(section);
    }
    // Unlike the tests above, this one requires only completed runs, not failures.
    EXPECT_GT(completed_, 0);
}

}  // namespace

}  // namespace repacker
