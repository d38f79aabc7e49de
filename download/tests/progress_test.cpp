// Long conversions: the file read in pieces line for line as it would be held whole, the
// progress the converters report, and the status line that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_lines.hpp"
#include "platform/clock.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"
#include "progress_line.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"
#include "vcc.hpp"

namespace download {
namespace {

// Lines of a text and, for each, whether an empty line lay between it and the next; both walks
// fill one, and == compares them field by field.
struct Walked {
    std::vector<std::string> lines;
    std::vector<bool> emptyLineAfter;
    bool operator==(const Walked&) const = default;
};

// Reference walk over the whole text: GetLine gives each line and the next position, and the run
// of CR and LF bytes just before that position tells whether it held an empty line.
Walked WalkWhole(const std::string& path) {
    Walked walked;
    // Dereferenced without a check; every case writes its file first.
    const std::string text = *LoadTextFile(path);
    for (size_t pos = 0; pos != kNoPosition && pos < text.size();) {
        size_t next = kNoPosition;
        walked.lines.emplace_back(GetLine(text, pos, next));
        size_t feeds = 0, returns = 0;
        // Walks backwards from next over the break bytes GetLine skipped, counting LFs as feeds
        // and CRs as returns.
        for (size_t i = next == kNoPosition ? text.size() : next;
             i > 0 && (text[i - 1] == '\r' || text[i - 1] == '\n');)
            (text[--i] == '\n' ? feeds : returns) += 1;
        // Two or more LFs, or no LF and two or more CRs, mean an empty line: "\r\n\r\n" gives
        // feeds 2 and "\r\r" returns 2, while "\n\r" gives one of each and is a single break. The
        // last line never has one.
        walked.emptyLineAfter.push_back(next != kNoPosition && (feeds >= 2 || (feeds == 0 && returns >= 2)));
        pos = next;
    }
    return walked;
}

// The walk under test: FileLines reads the file in pieces, and EmptyLineBefore, asked after
// NextLine, tells of the line still to come.
Walked WalkInPieces(const std::string& path) {
    Walked walked;
    FileLines lines(path);
    EXPECT_TRUE(lines.Opened());
    while (!lines.AtEnd()) {
        walked.lines.emplace_back(lines.NextLine());
        walked.emptyLineAfter.push_back(!lines.AtEnd() && lines.EmptyLineBefore());
    }
    EXPECT_FALSE(lines.Failed());
    return walked;
}

TEST(FileLines, GivesTheLinesOfTheWholeText) {
    // Lines that cross the 64 KiB pieces, and line breaks split between two pieces.
    std::string long_lines;
    // Lines of 0 to 976 x's, each ending in CR LF, until the text passes 200000 bytes, so lines
    // fall across 64 KiB piece edges.
    for (int i = 0; long_lines.size() < 200000; ++i)
        long_lines += std::string(static_cast<size_t>(i % 977), 'x') + "\r\n";
    // 65535 a's put the first CR on the last byte of the first 64 KiB piece and its LF first in
    // the second, with the second CR LF right after.
    std::string split_break(65535, 'a');
    split_break += "\r\n\r\nb";
    const struct {
        std::string reason;
        std::string content;
    } cases[] = {
        {"an empty file is one empty line", ""},
        {"no line break after the last line", "A:1\r\nB:2"},
        {"line breaks of every kind", "A\nB\rC\r\nD\n\rE"},
        {"empty lines: two feeds, two returns, CR LF CR LF", "A\n\nB\r\rC\r\n\r\nD"},
        {"line breaks at the start", "\r\n\r\nA:1\r\n"},
        {"a NUL byte ends the text", std::string("A:1\r\nB:2") + '\0' + "C:3\r\n"},
        {"lines longer than a piece and across pieces", long_lines},
        {"an empty line split between two pieces", split_break},
    };
    platform::PrivateTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string path = folder.FilePath("text");
        platform_test::WriteAll(path, c.content);
        EXPECT_EQ(WalkInPieces(path), WalkWhole(path));
    }
}

TEST(FileLines, AFileThatCannotBeOpenedHasNoLines) {
    FileLines lines("/nonexistent/file");
    EXPECT_FALSE(lines.Opened());
    // A file that cannot be opened is at its end at once.
    EXPECT_TRUE(lines.AtEnd());
}

TEST(Conversion, ReportsProgressObjectByObject) {
    platform::PrivateTempFolder folder;
    const std::string cards = folder.FilePath("cards.vcf");
    const std::string events = folder.FilePath("events.vcs");
    platform_test::WriteAll(cards, "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n");
    platform_test::WriteAll(events,
                            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\nDTSTART:19990604\r\nEND:VEVENT\r\n"
                            "BEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\nBEGIN:VEVENT\r\nSUMMARY:b\r\nDTSTART:19990605\r\n"
                            "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // Arguments of one progress call: objects read so far, bytes read, and the total.
    struct Call {
        size_t objects;
        uint64_t read;
        uint64_t total;
    };
    for (const bool contacts : {true, false}) {
        SCOPED_TRACE(contacts ? "contacts" : "events");
        std::vector<Call> calls;
        const ConversionProgress progress = [&](size_t objects, uint64_t read, uint64_t total) {
            calls.push_back({objects, read, total});
        };
        const std::string input = contacts ? cards : events;
        // Both converters run under the classic options with the same callback; the events file
        // has a VTODO between its two events, and the three calls show it counted as an object
        // read.
        const bool converted =
            contacts ? vCard2QDT(input, folder.FilePath("out.qdt"), "t", ConvertOptions::Classic(), nullptr, progress)
                     : vCalendar2QDT(input, folder.FilePath("out.qdt"), "t", {}, ConvertOptions::Classic(), nullptr,
                                     progress);
        ASSERT_TRUE(converted);
        ASSERT_EQ(calls.size(), contacts ? 2u : 3u);
        const uint64_t size = platform_test::ReadAll(input).size();
        // Each call counts one more object, keeps read within total, and read never goes back.
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].objects, i + 1);
            EXPECT_EQ(calls[i].total, contacts ? size + 2 : size);  // the whole text holds a CR LF more
            EXPECT_LE(calls[i].read, calls[i].total);
            if (i > 0) {
                EXPECT_GE(calls[i].read, calls[i - 1].read);
            }
        }
        EXPECT_GT(calls.back().read, 0u);
    }
}

// Each test gets a manual clock, so the time between updates is set by Advance, and a batch UI
// that writes its transcript to a file in the fixture's private folder.
class ProgressLineTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(&clock); }
    // The clock is unset again so later tests see the normal one.
    void TearDown() override { platform::SetClock(nullptr); }
    std::vector<std::string> Transcript() const {
        std::vector<std::string> lines;
        // The first word of each transcript line is cut off, so lines start with the command.
        for (const std::string& line : platform_test::ReadLines(transcript))
            lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }

    platform::ManualClock clock;
    platform::PrivateTempFolder folder;
    std::string transcript = folder.FilePath("transcript");
    platform_test::ScopedEnv transcriptVar{ui::kTranscriptVariable, transcript};
    // The script variable is unset for the fixture's lifetime.
    platform_test::ScopedEnv scriptVar{ui::kScriptVariable, std::nullopt};
    std::unique_ptr<ui::Ui> ui = ui::CreateUi(ui::Backend::Batch);
};

TEST_F(ProgressLineTest, AQuickConversionShowsNothing) {
    {
        ProgressLine line(*ui, "events");
        line.Update(1, 10, 100);
        // 499 ms after the first update is still too soon, so nothing is shown, and destroying the
        // line writes nothing either.
        clock.Advance(499);
        line.Update(2, 100, 100);
        EXPECT_FALSE(line.Shown());
    }
    EXPECT_TRUE(Transcript().empty());
}

TEST_F(ProgressLineTest, ALongOneShowsObjectsAndBytesAFewTimesASecond) {
    {
        ProgressLine line(*ui, "events");
        line.Update(1, 1000, 5000000);
        // At 500 ms the line opens; 2500000 of 5000000 bytes print as 2.5 MB of 5.0 MB.
        clock.Advance(500);
        line.Update(300, 2500000, 5000000);
        EXPECT_TRUE(line.Shown());
        clock.Advance(99);
        line.Update(400, 3000000, 5000000);  // too soon after the last one
        // One more ms makes 100 ms since the last shown update, enough for a new status text;
        // leaving the scope closes the line.
        clock.Advance(1);
        line.Update(600, 5000000, 5000000);
    }
    EXPECT_EQ(Transcript(), (std::vector<std::string>{
                                "status-open title=\"Converting\" text=\"300 events read, 2.5 MB of 5.0 MB\"",
                                "status-text text=\"600 events read, 5.0 MB of 5.0 MB\"",
                                "status-close",
                            }));
}

}  // namespace
}  // namespace download
