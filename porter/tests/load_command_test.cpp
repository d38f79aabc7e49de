// The Load command in this process, against a line the test plays itself: an organizer that
// announces itself for identification but then never starts its link.
#include "dialogs/frame.hpp"
#include "porter/load_command.hpp"
#include "porter/view.hpp"
#include "porter_run.hpp"
#include "shell_fixture.hpp"

#include "platform/clock.hpp"
#include "platform/serial.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& piece) {
    for (const std::string& line : lines)
        if (line.find(piece) != std::string::npos) return true;
    return false;
}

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
        ASSERT_TRUE(line.Send("\x00\x05", 2));
        view.OnLoad();
        EXPECT_FALSE(view.LastLoadComplete());
        EXPECT_EQ(view.SavedPort(), 1);
    }

    platform::PrivateTempFolder folder;
    std::string settings = folder.FilePath("Porter.ini");
    std::string qdt = folder.FilePath("dates.qdt");
    platform::PseudoTerminal line;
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
    platform::SetClock(&clock);
    const uint32_t start = clock.TickMs();
    Load(shell);
    const uint32_t waited = clock.TickMs() - start;
    platform::SetClock(nullptr);
    EXPECT_GE(waited, 120000u) << "the two minutes for the organizer";
    const auto transcript = shell.Transcript();
    EXPECT_TRUE(Has(transcript, "progress-status text=\"DOWNLOAD\""));
    EXPECT_TRUE(Has(transcript, "message caption=\"Downloader\" text=\"COM port error\""));
    EXPECT_TRUE(platform::TestPort(line.DevicePath()));
}

TEST_F(LoadCommandTest, CancelWhileWaitingForTheOrganizerShowsNothing) {
    porter_test::ShellFixture shell("progress cancel after=1\n");
    Load(shell);
    const auto transcript = shell.Transcript();
    EXPECT_TRUE(Has(transcript, "progress-cancel"));
    EXPECT_FALSE(Has(transcript, "message")) << "a cancel suppresses the message";
    EXPECT_TRUE(platform::TestPort(line.DevicePath()));
}

TEST_F(LoadCommandTest, CancelDuringIdentificationShowsNothing) {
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

}  // namespace
