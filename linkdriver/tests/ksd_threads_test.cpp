// KSDBreak and KSDClose reaching a transfer blocked on another thread, transfers on two
// threads at once, and the watcher thread's life. Run under ThreadSanitizer too.
#include <dirent.h>

#include <thread>
#include <vector>

#include "ksd_fixture.hpp"
#include "platform_test/blocked_call.hpp"

namespace {

using ksd_test::KsdTest;
using ksd_test::LastError;

// Tests how the port driver behaves across threads. A break or close from the test thread must end
// a read or write that is blocked with KSD_INFINITE on another thread. A read and a write may run
// at the same time on two threads. Each open port must add exactly one thread, and its close must
// remove it. BlockedCall runs each transfer through platform_test::BlockedCall, so the test can
// wait for it to block, act, and then collect an Outcome: the return value, the thread's last
// error read just after the call, and the byte count. ThreadCount counts the entries under
// /proc/self/task to see threads start and end.
struct Outcome {
    uint32_t result = 0;
    uint32_t error = 0;
    uint32_t count = 0;
};

// Runs a transfer on its own thread, so the test can see it block.
class BlockedCall {
public:
    // The lambda copies the call and runs on the helper thread. LastError is read there, right
    // after the call, because the table defines the driver's error as the calling thread's last
    // error.
    template <class Call>
    explicit BlockedCall(Call call)
        : call_([call] {
              Outcome outcome;
              outcome.result = call(&outcome.count);
              outcome.error = LastError();
              return outcome;
          }) {}
    bool WaitUntilBlocked() const { return call_.WaitUntilBlocked(); }
    // The outcome, or nothing when the call did not end within two seconds.
    std::optional<Outcome> Result() { return call_.Get(); }

private:
    platform_test::BlockedCall<Outcome> call_;
};

// Each task of the process has one entry under /proc/self/task. Names starting with '.' are the .
// and .. links and are skipped. A directory that cannot be opened yields 0.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

class KsdThreadsTest : public KsdTest {
protected:
    // Every test begins with the fixture's port open. A failed open prints the last error in hex.
    void SetUp() override {
        KsdTest::SetUp();
        ASSERT_NE(OpenPort(), nullptr) << std::hex << LastError();
    }
};

TEST_F(KsdThreadsTest, BreakWakesABlockedReadAndQueueWait) {
    std::vector<char> storage(16);
    // Runs once with a real buffer and once with nullptr, the form that waits for queued bytes
    // without taking them. A break must end both kinds.
    for (void* buffer : {static_cast<void*>(storage.data()), static_cast<void*>(nullptr)}) {
        BlockedCall read([&](uint32_t* count) { return driver.Read(port, buffer, 16, 0, count, KSD_INFINITE); });
        ASSERT_TRUE(read.WaitUntilBlocked());
        // Break returns 1 once it is accepted. The blocked call must then return 0 and leave
        // KSD_ERR_BREAK as its error.
        ASSERT_EQ(driver.Break(port), 1u);
        const auto outcome = read.Result();
        ASSERT_TRUE(outcome) << "the break did not end the read";
        EXPECT_EQ(outcome->result, 0u);
        EXPECT_EQ(outcome->error, KSD_ERR_BREAK);
    }
    // The break was used up by the read it ended.
    ASSERT_TRUE(line.Send("z"));
    char byte = 0;
    uint32_t count = 0;
    // Wanted 1 with a 2000 ms limit. A read that still saw a pending break would fail here instead
    // of returning 'z'.
    EXPECT_EQ(driver.Read(port, &byte, 1, 1, &count, 2000), 1u);
    EXPECT_EQ(byte, 'z');
}

TEST_F(KsdThreadsTest, BreakWakesABlockedWriteWhichTellsWhatWentOut) {
    // The write must block partway, which relies on 1 << 20 bytes (1048576) not fitting on the
    // line while the far end reads nothing.
    const std::vector<char> data(1 << 20, 'w');
    BlockedCall write(
        [&](uint32_t* count) { return driver.Write(port, data.data(), data.size(), count, KSD_INFINITE); });
    ASSERT_TRUE(write.WaitUntilBlocked());
    ASSERT_EQ(driver.Break(port), 1u);
    const auto outcome = write.Result();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, 0u);
    EXPECT_EQ(outcome->error, KSD_ERR_BREAK);
    // count is what went out before the break, and exactly that many bytes must be waiting at the
    // far end.
    ASSERT_GT(outcome->count, 0u);
    EXPECT_EQ(line.Receive(outcome->count).size(), outcome->count);
}

TEST_F(KsdThreadsTest, CloseWakesBlockedTransfersAndFreesThePort) {
    const std::vector<char> data(1 << 20, 'w');
    char buffer[16];
    BlockedCall read([&](uint32_t* count) { return driver.Read(port, buffer, sizeof buffer, 0, count, KSD_INFINITE); });
    BlockedCall write(
        [&](uint32_t* count) { return driver.Write(port, data.data(), data.size(), count, KSD_INFINITE); });
    ASSERT_TRUE(read.WaitUntilBlocked());
    ASSERT_TRUE(write.WaitUntilBlocked());
    // Close returns 1 even with a read and a write blocked on the handle, and each of them must
    // then end with KSD_ERR_BREAK.
    EXPECT_EQ(driver.Close(port), 1u);
    for (BlockedCall* call : {&read, &write}) {
        const auto outcome = call->Result();
        ASSERT_TRUE(outcome) << "close did not end a blocked transfer";
        EXPECT_EQ(outcome->result, 0u);
        EXPECT_EQ(outcome->error, KSD_ERR_BREAK);
    }
    // Once closed, the handle is dead: Break on it returns 0 with KSD_ERR_DEAD_HANDLE.
    EXPECT_EQ(driver.Break(port), 0u);
    EXPECT_EQ(LastError(), KSD_ERR_DEAD_HANDLE);
    port = nullptr;
    // The device is free again at once.
    EXPECT_NE(OpenPort(), nullptr) << std::hex << LastError();
}

TEST_F(KsdThreadsTest, ReadAndWriteRunTogetherOnTwoThreads) {
    // The far end echoes what it gets, like the organizer's line does.
    std::thread echo([&] {
        const std::string got = line.Receive(4096, 5000);
        line.Send(got);
    });
    std::string data(4096, '\0');
    // 7 shares no factor with 256, so i * 7 cycles through every byte value, including 0. The echo
    // must carry any byte unchanged.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::thread writer([&] {
        uint32_t count = 0;
        EXPECT_EQ(driver.Write(port, data.data(), data.size(), &count, 5000), 1u);
    });
    std::string echoed;
    char buffer[512];
    // Wanted 0 returns whatever is queued, up to 512 bytes, so several reads gather the echo while
    // the writer thread may still be writing.
    while (echoed.size() < data.size()) {
        uint32_t count = 0;
        ASSERT_EQ(driver.Read(port, buffer, sizeof buffer, 0, &count, 5000), 1u) << std::hex << LastError();
        echoed.append(buffer, count);
    }
    writer.join();
    echo.join();
    EXPECT_EQ(echoed, data);
}

TEST_F(KsdThreadsTest, WatcherEndsWithEveryClose) {
    ASSERT_EQ(driver.Close(port), 1u);
    port = nullptr;
    // The baseline is taken with no port open, so each Open must add exactly one thread and each
    // Close must take it away again, for 20 rounds.
    const int baseline = ThreadCount();
    for (int round = 0; round < 20; ++round) {
        KSDHANDLE handle = driver.Open("COM5:baud=9600");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ThreadCount(), baseline + 1);
        ASSERT_EQ(driver.Close(handle), 1u);
        EXPECT_EQ(ThreadCount(), baseline);
    }
    // A far end that hangs up while the port is open does not keep the watcher busy or alive.
    port = OpenPort();
    ASSERT_NE(port, nullptr);
    line.CloseMaster();
    EXPECT_EQ(driver.Close(port), 1u);
    port = nullptr;
    EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(KsdThreadsTest, UnloadingAfterCloseLeavesNothingRunning) {
    ASSERT_EQ(driver.Close(port), 1u);
    port = nullptr;
    const int baseline = ThreadCount();
    KSDHANDLE handle = driver.Open("COM5:baud=9600");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(driver.Close(handle), 1u);
    // The library is unloaded only after the last close, and the thread count must still be back
    // at the baseline.
    driver.library.Unload();
    EXPECT_EQ(ThreadCount(), baseline);
}

}  // namespace
