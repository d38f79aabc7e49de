// Cancel in the middle of a transfer, from the progress view and by Ctrl-C: the command ends
// with "cancelled", writes no file, and the port is closed again.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

#include "ksc.h"
#include "platform/serial.hpp"
#include "rvtool.hpp"
#include "rvtool_run.hpp"

using rvtool_test::RvOrganizer;
using rvtool_test::RvtoolRun;
using rvtool_test::RvtoolSession;

namespace {

constexpr const char* kMode = "COM1:baud=19200 parity=N d=8 s=1 f=0";

// True once the process holds the device open (it is then inside the link library).
bool HoldsOpen(pid_t pid, const std::string& device) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == device) return true;
    }
    return false;
}

TEST(RvtoolCancel, ProgressCancelStopsBackupAndClosesThePort) {
    // Shortened time for the organizer and for rvtool, which runs in this process.
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    // About thirty blocks at a paced rate (a block takes some 360 ms of the organizer's time):
    // the cancel arrives in the middle.
    simkit::SimProcess sim(RvOrganizer({"--backup-size", "60000", "--pace=57600"}));
    RvtoolSession session;
    std::string image = session.Scratch("cancelled.img");
    platform_test::WriteAll(session.Scratch("script"), "progress cancel at=5\n");
    int status;
    {
        platform_test::ScopedEnv port("COM1_DEVICE", sim.Device());
        platform_test::ScopedEnv script("ORGANIZER_UI_SCRIPT", session.Scratch("script"));
        platform_test::ScopedEnv transcript("ORGANIZER_UI_TRANSCRIPT", session.Scratch("transcript"));
        testing::internal::CaptureStderr();
        status = rvtool::RunRvtool({"--ui=batch", "backup", "-o", image});
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_NE(errors.find("rvtool: the command was cancelled"), std::string::npos) << errors;

        // A connection left open would make this open fail as a second one in the process.
        KSCHANDLE again = KSCOpenPort(kMode);
        ASSERT_NE(again, nullptr) << std::hex << KSCGetLastError(nullptr);
        EXPECT_EQ(KSCClosePort(again), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(image)) << "no partial image";
    std::vector<std::string> transcript = platform_test::ReadLines(session.Scratch("transcript"));
    EXPECT_TRUE(std::any_of(transcript.begin(), transcript.end(), [](const std::string& line) {
        return line.size() > 16 && line.compare(line.size() - 16, 16, " progress-cancel") == 0;
    }));

    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    const auto& commands = record["commands"].Items();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back()["code"].AsString(), "0x0E") << "the backup was the last command; no close after a cancel";
}

TEST(RvtoolCancel, CtrlCWhileWaitingForTheOrganizer) {
    platform::PseudoTerminal line;  // nobody at the far end: an organizer that never starts its link
    ASSERT_TRUE(line.Valid());
    simkit::SimProcess unused(RvOrganizer());
    RvtoolSession session;
    std::optional<platform::Process> process =
        session.Start(unused, {"info", "--port", line.DevicePath(), "--wait", "600"});
    ASSERT_TRUE(process);
    // Waits for the event (the port open in the child), not for a time.
    while (!HoldsOpen(process->Pid(), line.DevicePath())) {
        ASSERT_FALSE(process->PollExitCode()) << "rvtool ended before the cancel";
        poll(nullptr, 0, 10);
    }
    ASSERT_EQ(kill(process->Pid(), SIGINT), 0);
    RvtoolRun run = session.Finish(*process);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("rvtool: the command was cancelled"), std::string::npos) << run.errors;
}

}  // namespace
