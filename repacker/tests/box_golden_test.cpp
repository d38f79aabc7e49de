// Box files of every application compared byte for byte with golden files written by hand
// from the box file layout (tests/golden/*.box.hex).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "qdt_read.hpp"
#include "recording_ui.hpp"
#include "sample_sections.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace repacker {

namespace {

// Golden notation: two hex digits are one byte, 'text' is its characters, # starts a comment.
std::string ParseGolden(const std::string& notation) {
    std::string bytes;
    for (std::size_t i = 0; i < notation.size();) {
        const char c = notation[i];
        if (c == '\'') {
            const std::size_t end = notation.find('\'', i + 1);
            if (end == std::string::npos) throw std::runtime_error("unterminated text in golden file");
            bytes += notation.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '#') {
            i = notation.find('\n', i);
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            bytes.push_back(static_cast<char>(std::stoi(notation.substr(i, 2), nullptr, 16)));
            i += 2;
        } else {
            ++i;
        }
    }
    return bytes;
}

std::string Golden(const std::string& name) {
    return ParseGolden(platform_test::ReadAll(std::string(REPACKER_GOLDEN_DIR) + "/" + name + ".box.hex"));
}

// Runs the reader's steps as the worker thread does; the box file written.
std::string Convert(const std::string& section, int32_t category) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("gx6in"), section);
    RecordingUi ui;
    {
        QDTRead reader(dir.FilePath("gx6in"), dir.FilePath("gx6out"), category, ui);
        while (reader.Step() != 0) {}
    }
    EXPECT_TRUE(ui.Messages().empty());
    return platform_test::ReadAll(dir.FilePath("gx6out"));
}

TEST(BoxGolden, EveryApplicationMatchesItsGoldenFile) {
    for (const samples::GoldenCase& c : samples::kSections) {
        SCOPED_TRACE(c.golden);
        EXPECT_EQ(Convert(c.section, c.category), Golden(c.golden));
    }
}

TEST(BoxGolden, StepCountsHeaderThenOneStepPerRecord) {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath("in"), samples::kSections[0].section);
    RecordingUi ui;
    QDTRead reader(dir.FilePath("in"), dir.FilePath("out"), 13, ui);
    EXPECT_EQ(reader.Step(), 1);
    EXPECT_EQ(reader.Step(), 2);
    EXPECT_EQ(reader.Step(), 3);
    EXPECT_EQ(reader.Step(), 0);
}

}  // namespace

}  // namespace repacker
