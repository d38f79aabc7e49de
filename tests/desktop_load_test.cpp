// Load through the downloader's Qt windows (offscreen): the real porter with --ui=desktop,
// driven by its script seam, which presses the windows' own buttons; the transcript says what
// the windows showed and how the event loop kept up, the simulated organizer's record what
// reached it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "jex_test/qdt_files.hpp"
#include "platform_test/support.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::HasLine;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;
using platform_test::TranscriptNumber;

// The longest the window may go without answering, and Cancel without taking effect.
constexpr long kAnswerMs = 200;

const char kComplete[] =
    "message caption=\"Downloader\" text=\"Download Complete !\\nThe Data is now loaded into your Organizer !\" "
    "icon=information buttons=ok owner=main answer=ok";
const char kAlert[] = "Check the organizer's battery first.";

// The line of the transcript that starts with the piece (after the program's name).
std::optional<std::string> Line(const std::vector<std::string>& lines, const std::string& piece) {
    for (const std::string& line : lines)
        if (line.rfind("porter " + piece, 0) == 0) return line;
    return std::nullopt;
}

// Where the first line holding the piece is, to check the order of events.
long Index(const std::vector<std::string>& lines, const std::string& piece) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(piece) != std::string::npos) return static_cast<long>(i);
    return -1;
}

// A schedule with an alert and `count` dated entries, each one record on an RV organizer.
std::string Schedule(size_t count) {
    std::string text =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nSCHEDULE\r\n</DATA TYPE>\r\n<TITLE>\r\nDates\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nHome\r\n</CATEGORY>\r\n<ALERT>\r\n" +
        std::string(kAlert) +
        "\r\n</ALERT>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n"
        "\"I\",\"ATTR\",\"TIM1\",\"MEM1\"\r\n\"T\",\"ATTRIBUTE\",\"START TIME\",\"DESCRIPTION\"\r\n";
    for (size_t i = 0; i < count; ++i)
        text += "\"D\",\" \",\"199912311530  \",\"Meeting " + std::to_string(i) + "\"\r\n";
    return text + "</DATA>\r\n";
}

struct Organizer {
    const char* name;
    std::vector<std::string> options;
    std::string settings;  // Porter.ini: the link to try first
};

const Organizer kRv{"RV", {"--personality", "rv", "--pace"}, "[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=2\n"};
const Organizer kDm{
    "DM-208", {"--personality", "dm208", "--pace"}, "[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=1\n"};

class DesktopLoad : public testing::Test {
protected:
    struct Outcome {
        ProgramRun run;
        simkit::Json record;
    };

    // porter --ui=desktop FILE against the organizer, answering from the script.
    Outcome Load(const Organizer& organizer, const std::string& file, const std::string& script) {
        simkit::SimProcess sim(organizer.options);
        session.SetPort(1, sim.Device());
        session.WriteSettings(organizer.settings);
        Outcome out;
        out.run = session.Start(Program("porter"), {file}, script, "desktop");
        out.record = sim.Stop();
        return out;
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = session.Scratch(name);
        platform_test::WriteAll(path, text);
        return path;
    }
    std::string RvFile(size_t records) { return Write("dates.qdt", Schedule(records)); }
    std::string DmFile(size_t lines) {
        std::string path = session.Scratch("memo.qdt");
        jex_test::WriteDataQdt(path, "Memo", "Business", jex_test::MemoSection(lines));
        return path;
    }

    // The progress dialog came and went while the form stayed disabled, and the window kept
    // answering all along: the loop came round often, the dialog was painted.
    static void ExpectAnsweringProgress(const std::vector<std::string>& transcript) {
        EXPECT_LT(Index(transcript, "form-enabled value=no"), Index(transcript, "progress-open"));
        EXPECT_TRUE(HasLine(transcript, "porter progress-open title=\"Downloader\" bar=yes owner=main"));
        std::optional<std::string> closed = Line(transcript, "progress-close");
        ASSERT_TRUE(closed) << "the progress dialog closed";
        EXPECT_GT(Index(transcript, "form-enabled value=yes"), Index(transcript, "progress-open"));
        EXPECT_GT(TranscriptNumber(*closed, "ticks"), 0) << *closed;
        EXPECT_LE(TranscriptNumber(*closed, "longest-gap-ms"), kAnswerMs) << *closed;
        EXPECT_GT(TranscriptNumber(*closed, "paints"), 1) << "painted again during the load: " << *closed;
        EXPECT_NE(closed->find("form-enabled-seen=no"), std::string::npos) << "the form is disabled: " << *closed;
    }

    Session session;
};

TEST_F(DesktopLoad, RvLoadThroughTheWindows) {
    Outcome out = Load(kRv, RvFile(12), "form load\nmessage ok\nmessage ok\n");
    const std::vector<std::string>& transcript = out.run.transcript;
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    EXPECT_TRUE(HasLine(transcript, "porter form-show title=\"Downloader for LU/MK-325P/345P\" load=\"&Load\""));
    EXPECT_TRUE(HasLine(transcript, "porter form-command command=load"));
    EXPECT_TRUE(HasLine(transcript, "message caption=\"Downloader\" text=\"" + std::string(kAlert) +
                                        "\\n\" icon=exclamation buttons=ok owner=main answer=ok"));
    EXPECT_LT(Index(transcript, kAlert), Index(transcript, "progress-open")) << "the alert comes first";
    ExpectAnsweringProgress(transcript);
    EXPECT_TRUE(HasLine(transcript, "porter progress-status text=\"DOWNLOAD\""));
    EXPECT_TRUE(HasLine(transcript, "porter progress-percent value=100"));
    EXPECT_LT(Index(transcript, "progress-close"), Index(transcript, kComplete)) << "the form owns the message";
    EXPECT_TRUE(HasLine(transcript, "porter form-command command=exit"));

    ASSERT_EQ(out.record["records"].size(), 12u);
    EXPECT_EQ(out.record["records"][0]["app"].AsString(), out.record["records"][11]["app"].AsString());
    const simkit::Json& fields = out.record["records"][11]["fields"];
    EXPECT_EQ(fields[fields.size() - 1]["text"].AsString(), "Meeting 11");
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

TEST_F(DesktopLoad, DmLoadThroughTheWindows) {
    Outcome out = Load(kDm, DmFile(400), "form load\nmessage ok\n");
    const std::vector<std::string>& transcript = out.run.transcript;
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    ExpectAnsweringProgress(transcript);
    EXPECT_TRUE(HasLine(transcript, "porter progress-percent value=100"));
    EXPECT_TRUE(HasLine(transcript, kComplete));
    ASSERT_EQ(out.record["payloads"].size(), 1u);
    EXPECT_NE(out.record["payloads"][0]["text"].AsString().find("memo line 399"), std::string::npos);
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

// Cancel pressed on the dialog's button once the first record is on its way: the load
// notices it and the dialog closes within kAnswerMs on the real clock, without a message.
// These Loads run on real time: what they measure is how the window answers while the line
// is busy at its real rate.
struct CancelCase {
    const Organizer* organizer;
    size_t size;  // records or memo lines in the file
    const char* script;
    const char* reached;  // record member that fills as the load goes on
    size_t full;          // its size after a whole load
};

void PrintTo(const CancelCase& row, std::ostream* out) {
    *out << row.organizer->name;
}

class DesktopCancel : public DesktopLoad, public testing::WithParamInterface<CancelCase> {};

TEST_P(DesktopCancel, AnswersWithinTheLimit) {
    const CancelCase& c = GetParam();
    const std::string file = c.organizer == &kRv ? RvFile(c.size) : DmFile(c.size);
    Outcome out = Load(*c.organizer, file, c.script);
    const std::vector<std::string>& transcript = out.run.transcript;
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    ExpectAnsweringProgress(transcript);
    EXPECT_TRUE(HasLine(transcript, "porter progress-cancel"));
    std::optional<std::string> closed = Line(transcript, "progress-close");
    ASSERT_TRUE(closed);
    EXPECT_GE(TranscriptNumber(*closed, "cancel-seen-ms"), 0) << *closed;
    EXPECT_LE(TranscriptNumber(*closed, "cancel-seen-ms"), kAnswerMs) << *closed;
    EXPECT_LE(TranscriptNumber(*closed, "cancel-to-close-ms"), kAnswerMs) << *closed;
    EXPECT_FALSE(HasLine(transcript, "Download Complete")) << "a Cancel is not a success";
    EXPECT_LT(out.record[c.reached].size(), c.full) << "the load stopped";
}

const CancelCase kCancelCases[] = {
    {&kRv, 40, "form load\nmessage ok\nprogress cancel at=1\n", "records", 40},
    {&kDm, 3000, "form load\nprogress cancel at=1\n", "payloads", 1},
};

INSTANTIATE_TEST_SUITE_P(BothLinks, DesktopCancel, testing::ValuesIn(kCancelCases),
                         [](const testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.organizer == &kRv ? "Rv" : "Dm208");
                         });

}  // namespace
