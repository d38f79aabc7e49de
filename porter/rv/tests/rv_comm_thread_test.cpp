// The download thread against the simulated organizer (and a silent line), in this process.
#include "rv/rv_comm_thread.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/serial.hpp"
#include "platform_test/support.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "simkit/sim_process.hpp"

namespace {

using rv::CRVCommThread;

// Three schedule entries.
std::string ScheduleSection(int entries = 3) {
    std::string text =
        "Velta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n\"I\",\"TIM1\",\"MEM1\"\r\n\"T\",\"a\",\"b\"\r\n";
    for (int i = 1; i <= entries; ++i)
        text += "\"D\",\"2000010" + std::to_string(i) + "0900  \",\"entry " + std::to_string(i) + "\"\r\n";
    return text + "\x1a";
}

class RvCommThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(converter.Open(0, ScheduleSection())); }

    // Runs the thread on COM4 (pointed at device) to its end.
    std::unique_ptr<CRVCommThread> RunOn(const std::string& device) {
        platform_test::ScopedEnv port("COM4_DEVICE", device);
        auto thread = std::make_unique<CRVCommThread>(lock);
        thread->SetPortNumber(4);
        thread->SetConverter(&converter);
        bool exited = false;
        thread->SetOnExit([&] { exited = true; });
        EXPECT_TRUE(thread->Start());
        thread->Join();
        EXPECT_TRUE(exited);
        EXPECT_FALSE(thread->Running());
        EXPECT_EQ(thread->CurrentStep(), CRVCommThread::kStepFinished);
        EXPECT_TRUE(platform::TestPort(device)) << "the port is closed again";
        return thread;
    }

    static std::vector<std::string> CommandNames(const simkit::Json& record) {
        std::vector<std::string> names;
        for (const simkit::Json& command : record["commands"].Items()) names.push_back(command["code"].AsString());
        return names;
    }

    // Every Load keeps the organizer's record map in the state folder: a private one here.
    platform_test::ScopedHome home;
    std::mutex lock;
    qdt::CQdtToRv converter;
};

TEST(RvCommThreadMode, PortDigitInTheModeString) {
    EXPECT_EQ(CRVCommThread::ModeString(2), "COM2:baud=19200 parity=N d=8 s=1 f=0");
    EXPECT_EQ(CRVCommThread::ModeString(9), "COM9:baud=19200 parity=N d=8 s=1 f=0");
}

TEST_F(RvCommThreadTest, StartsOnlyWithAPortAndAConverter) {
    CRVCommThread noPort(lock);
    noPort.SetConverter(&converter);
    EXPECT_FALSE(noPort.Start());
    EXPECT_FALSE(noPort.Running());
    CRVCommThread noConverter(lock);
    noConverter.SetPortNumber(1);
    EXPECT_FALSE(noConverter.Start());
}

TEST_F(RvCommThreadTest, PutsEveryRecordAndClosesTheLink) {
    simkit::SimProcess sim({"--personality", "rv"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), 1);
    EXPECT_EQ(thread->RecordsSent(), 3u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    ASSERT_EQ(record["records"].size(), 3u);
    EXPECT_EQ(record["records"][2]["app"].AsString(), "0x0110");
    EXPECT_EQ(record["records"][2]["fields"][2]["text"].AsString(), "entry 3");
    // Wait, system information, three puts, the polite close.
    EXPECT_EQ(CommandNames(record), (std::vector<std::string>{"0x01", "0x02", "0x11", "0x11", "0x11", "0x04"}));
}

TEST_F(RvCommThreadTest, AnotherModelIsRefusedButTheLinkClosedPolitely) {
    simkit::SimProcess sim({"--personality", "rv", "--model", "0x9300"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultWrongModel);
    EXPECT_EQ(thread->RecordsSent(), 0u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["records"].size(), 0u);
    EXPECT_EQ(CommandNames(record), (std::vector<std::string>{"0x01", "0x02", "0x04"}));
}

TEST_F(RvCommThreadTest, InvalidDateStopsTheSeriesAfterTheRecordsBeforeIt) {
    std::string section = ScheduleSection(2);
    section.insert(section.size() - 1, "\"D\",\"20010229      \",\"bad\"\r\n\"D\",\"20010301      \",\"after\"\r\n");
    ASSERT_TRUE(converter.Open(0, section));
    simkit::SimProcess sim({"--personality", "rv"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), -100);
    EXPECT_EQ(thread->RecordsSent(), 2u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["records"].size(), 2u);
    EXPECT_EQ(CommandNames(record).back(), "0x04");  // nothing failed on the link
}

TEST_F(RvCommThreadTest, MemoryFullKeepsTheEarlierRecordsAndSkipsThePoliteClose) {
    simkit::SimProcess sim({"--personality", "rv", "--fault", "refuse-record:3"});
    auto thread = RunOn(sim.Device());
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread->LastError(), KSC_ERR_REFUSED);
    EXPECT_EQ(thread->RecordsSent(), 2u);
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["records"].size(), 2u);
    EXPECT_NE(CommandNames(record).back(), "0x04");
}

TEST_F(RvCommThreadTest, NoOrganizerEndsAfterTwoMinutesOnTheClock) {
    platform::PseudoTerminal silent;  // a line on which nobody ever answers
    ASSERT_TRUE(silent.Valid());
    platform::ManualClock clock(1000, 2);
    platform::SetClock(&clock);
    const uint32_t start = clock.TickMs();
    auto thread = RunOn(silent.DevicePath());
    const uint32_t waited = clock.TickMs() - start;
    platform::SetClock(nullptr);
    EXPECT_EQ(thread->Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread->LastError(), KSC_ERR_TIMEOUT);
    EXPECT_GE(waited, kRvDownload.waitConnectionMs);
    EXPECT_LT(waited, kRvDownload.waitConnectionMs + 10000);
}

TEST_F(RvCommThreadTest, CancelWhileWaitingForTheOrganizer) {
    platform::PseudoTerminal silent;
    ASSERT_TRUE(silent.Valid());
    platform_test::ScopedEnv port("COM4_DEVICE", silent.DevicePath());
    CRVCommThread thread(lock);
    thread.SetPortNumber(4);
    thread.SetConverter(&converter);
    ASSERT_TRUE(thread.Start());
    while (thread.CurrentStep() < CRVCommThread::kStepWait) std::this_thread::yield();
    EXPECT_TRUE(thread.BreakTransfer());
    thread.Join();
    EXPECT_EQ(thread.Result(), CRVCommThread::kResultCallFailed);
    EXPECT_EQ(thread.LastError(), KSC_ERR_CANCELLED);
    EXPECT_FALSE(thread.BreakTransfer()) << "nothing to break once finished";
    EXPECT_TRUE(platform::TestPort(silent.DevicePath()));
}

}  // namespace
