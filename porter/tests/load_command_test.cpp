// The Load command in this process, against a line the test plays itself: an organizer that
// announces itself for identification but then never starts its link.
#include "dialogs/frame.hpp"
#include "dialogs/progress_dlg.hpp"
#include "porter/load_command.hpp"
#include "porter/settings.hpp"
#include "porter/view.hpp"
#include "porter_run.hpp"
#include "qdt/qdt_file.hpp"
#include "shell_fixture.hpp"

#include "platform/clock.hpp"
#include "platform/serial.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace {

// True when any line contains piece as a substring; an empty transcript gives false.
bool Has(const std::vector<std::string>& lines, const std::string& piece) {
    for (const std::string& line : lines)
        if (line.find(piece) != std::string::npos) return true;
    return false;
}

// Each test gets a private folder holding the schedule QDT and a settings file naming COM1, plus a
// pseudo-terminal as COM1 and COM1 to COM9 mapped through their environment variables.
class LoadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.Valid());
        platform_test::WriteAll(qdt, porter_test::ScheduleQdt());
        platform_test::WriteAll(settings, "[Commport]\nPort=1\n");
    }

    // Start-up and one Load, with the organizer's announcement waiting on the line.
    void Load(porter_test::ShellFixture& shell) {
        porter::CMainFrame frame(shell.Ui());
        porter::CSENDADINView view(shell.Ui(), frame, shared, settings, qdt);
        view.SetLoadCommand(porter::RunLoadCommand);
        ASSERT_TRUE(view.OnInitialUpdate());
        // The announcement bytes go on the line before OnLoad so they are waiting there. The
        // explicit length 2 is needed because the literal starts with a NUL byte.
        ASSERT_TRUE(line.Send("\x00\x05", 2));
        view.OnLoad();
        // Every caller expects this Load to end incomplete while the saved port stays 1.
        EXPECT_FALSE(view.LastLoadComplete());
        EXPECT_EQ(view.SavedPort(), 1);
    }

    platform::PrivateTempFolder folder;
    // Both paths lie in folder, which is declared first and so already exists when they are built.
    std::string settings = folder.FilePath("Porter.ini");
    std::string qdt = folder.FilePath("dates.qdt");
    platform::PseudoTerminal line;
    // Built after line, whose device path becomes COM1_DEVICE. COM2 to COM9 point at a "none" path
    // in the folder that nothing here creates.
    std::vector<std::unique_ptr<platform_test::ScopedEnv>> ports = [&] {
        std::vector<std::unique_ptr<platform_test::ScopedEnv>> env;
        for (int port = 1; port <= 9; ++port)
            env.push_back(
                std::make_unique<platform_test::ScopedEnv>(("COM" + std::to_string(port) + "_DEVICE").c_str(),
                                                           port == 1 ? line.DevicePath() : folder.FilePath("none")));
        return env;
    }();
    porter::ProcessWide shared;
};

TEST_F(LoadCommandTest, OrganizerThatNeverStartsItsLinkEndsInAComPortError) {
    porter_test::ShellFixture shell;
    platform::ManualClock clock(1000, 2);
    // The manual clock is installed before the Load so its waits run on it, and the time waited is
    // read from the same clock.
    platform::SetClock(&clock);
    const uint32_t start = clock.TickMs();
    Load(shell);
    const uint32_t waited = clock.TickMs() - start;
    platform::SetClock(nullptr);
    EXPECT_GE(waited, 120000u) << "the two minutes for the organizer";
    const auto transcript = shell.Transcript();
    EXPECT_TRUE(Has(transcript, "progress-status text=\"DOWNLOAD\""));
    EXPECT_TRUE(Has(transcript, "message caption=\"Downloader\" text=\"COM port error\""));
    // The port must be usable again after the failed Load.
    EXPECT_TRUE(platform::TestPort(line.DevicePath()));
}

TEST_F(LoadCommandTest, CancelWhileWaitingForTheOrganizerShowsNothing) {
    // The script's progress cancel must end the Load with a progress-cancel in the transcript and
    // no message at all.
    porter_test::ShellFixture shell("progress cancel after=1\n");
    Load(shell);
    const auto transcript = shell.Transcript();
    EXPECT_TRUE(Has(transcript, "progress-cancel"));
    EXPECT_FALSE(Has(transcript, "message")) << "a cancel suppresses the message";
    EXPECT_TRUE(platform::TestPort(line.DevicePath()));
}

TEST_F(LoadCommandTest, CancelDuringIdentificationShowsNothing) {
    // RVTimeout=10000 gives the RV probe a 10 s window. Nothing is sent on the line, so only the
    // scripted cancel can end the Load within the 5 s of real time checked below.
    platform_test::WriteAll(settings, "[Commport]\nPort=1\n[TypeIdentify]\nRVTimeout=10000\n");
    porter_test::ShellFixture shell("progress cancel after=2\n");
    porter::CMainFrame frame(shell.Ui());
    porter::CSENDADINView view(shell.Ui(), frame, shared, settings, qdt);
    view.SetLoadCommand(porter::RunLoadCommand);
    ASSERT_TRUE(view.OnInitialUpdate());
    const auto started = std::chrono::steady_clock::now();
    view.OnLoad();  // nobody announces itself on the line
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the probe ended early";
    const auto transcript = shell.Transcript();
    EXPECT_TRUE(Has(transcript, "progress-cancel"));
    EXPECT_FALSE(Has(transcript, "message")) << "no \"Could not connect\" after a cancel";
    EXPECT_FALSE(Has(transcript, "progress-status")) << "no download started";
}

// The test clock for the life of the object.
struct ClockInstalled {
    // Installs the clock for the object's lifetime and uninstalls it in the destructor, including
    // when an ASSERT leaves the loop body early. Copying is deleted so only one object resets it.
    explicit ClockInstalled(platform::Clock& clock) { platform::SetClock(&clock); }
    ~ClockInstalled() { platform::SetClock(nullptr); }
    ClockInstalled(const ClockInstalled&) = delete;
    ClockInstalled& operator=(const ClockInstalled&) = delete;
};

// The Load on a request of its own, without a view: what it found, what it showed, and its
// result, for each kind of request that ends before a record is sent.
TEST(LoadOutcomeTest, EachRequestEndsWithItsOutcome) {
    const std::string userFile =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nUserFile\r\n</DATA TYPE>\r\n<TITLE>\r\nNotes\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nWork\r\n</CATEGORY>\r\n<DATA>\r\nline\r\n</DATA>\r\n";
    // One request per row. Each expects kLoadFailed and no record sent, and compares the whole
    // message list, so an empty list means the Load showed nothing.
    struct Row {
        const char* why;
        std::string qdt;
        bool announce;       // the organizer's RV announcement waits on the line
        std::string script;  // the user's answers
        int linkType;
        std::vector<uint32_t> messages;
    } rows[] = {
        {"nobody answers either probe",
         porter_test::ScheduleQdt(),
         false,
         "",
         porter::kLinkNone,
         {porter::kIdsCouldNotConnect}},
        {"a Cancel during identification says nothing",
         porter_test::ScheduleQdt(),
         false,
         "progress cancel\n",
         porter::kLinkNone,
         {}},
        {"a user file never goes to an RV organizer",
         userFile,
         true,
         "",
         porter::kLinkRv,
         {porter::kIdsUserFileNotSupported}},
        {"a data section without RV records",
         porter_test::ContactsQdt(),
         true,
         "",
         porter::kLinkRv,
         {porter::kIdsTypeNotSupported}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Every row gets its own folder, pseudo-terminal and COM1_DEVICE mapping, all undone when
        // the iteration ends, so rows cannot see each other's line.
        platform::PrivateTempFolder folder;
        platform::PseudoTerminal line;
        ASSERT_TRUE(line.Valid());
        const platform_test::ScopedEnv com1("COM1_DEVICE", line.DevicePath());
        const std::string qdt = folder.FilePath("file.qdt");
        platform_test::WriteAll(qdt, row.qdt);
        qdt::CQdtFile file(qdt);
        ASSERT_TRUE(file.Read());
        porter_test::ShellFixture shell(row.script);
        porter::CProgressDlg progress(shell.Ui());
        progress.Create("Downloader", nullptr);
        const porter::PorterSettings settings;
        std::mutex lock;
        if (row.announce) {
            ASSERT_TRUE(line.Send("\x00\x05", 2));
        }
        // The clock goes in after the announcement is written and before the Load, and
        // ClockInstalled removes it again at the end of each iteration.
        platform::ManualClock clock(1000, 2);
        const ClockInstalled installed(clock);
        // kLinkRv is passed in the request, yet the outcome's linkType must be kLinkNone when
        // nothing announced itself, and kLinkRv only when the announcement waited on the line.
        const porter::LoadOutcome outcome = porter::RunLoadCommand(
            {file, nullptr, 1, 0, 0, porter::kLinkRv, settings, "", "", shell.Ui(), progress, lock});
        EXPECT_EQ(outcome.linkType, row.linkType);
        EXPECT_EQ(outcome.result, porter::kLoadFailed);
        EXPECT_EQ(outcome.messages, row.messages);
        EXPECT_EQ(outcome.recordsSent, 0u);
        EXPECT_TRUE(platform::TestPort(line.DevicePath())) << "the port is closed again";
    }
}

}  // namespace
