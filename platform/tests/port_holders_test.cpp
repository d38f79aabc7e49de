// The /proc walk that names the holders of a device, on a /proc folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/port_holders.hpp"
#include "platform/serial.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace {

namespace fs = std::filesystem;

class PortHoldersTest : public testing::Test {
protected:
    // A process of the fake /proc with its command name and descriptors linking to targets.
    void Process(int pid, const std::string& name, const std::vector<std::string>& targets) {
        const std::string folder = proc + "/" + std::to_string(pid);
        fs::create_directories(folder + "/fd");
        platform_test::WriteAll(folder + "/comm", name + "\n");
        int fd = 0;
        for (const std::string& target : targets) fs::create_symlink(target, folder + "/fd/" + std::to_string(fd++));
    }

    platform::PrivateTempFolder scratch;
    std::string proc = scratch.FilePath("proc");
};

TEST_F(PortHoldersTest, NamesEveryProcessWithALinkToTheDeviceOnce) {
    Process(300, "minicom", {"/dev/null", "/dev/ttyUSB0", "/dev/ttyUSB0"});
    Process(12, "cat", {"/dev/ttyUSB0"});
    Process(40, "bash", {"/dev/pts/1", "/dev/ttyUSB1"});
    fs::create_directories(proc + "/self");  // not a process number: skipped
    const platform::PortHolders found = platform::FindPortHolders("/dev/ttyUSB0", proc);
    ASSERT_EQ(found.holders.size(), 2u);
    EXPECT_EQ(found.holders[0].pid, 12);
    EXPECT_EQ(found.holders[0].name, "cat");
    EXPECT_EQ(found.holders[1].pid, 300);
    EXPECT_FALSE(found.someUnreadable);
    EXPECT_EQ(platform::PortHoldersText(found), "It is held by cat (PID 12) and minicom (PID 300).");
}

// A stable name links to the device: holders of the device it names count.
TEST_F(PortHoldersTest, AStableNameFindsTheHoldersOfItsDevice) {
    const std::string device = scratch.FilePath("ttyUSB0");
    platform_test::WriteAll(device, "");
    const std::string stable = scratch.FilePath("usb-FTDI_A1-if00-port0");
    fs::create_symlink(device, stable);
    Process(77, "screen", {device});
    const platform::PortHolders found = platform::FindPortHolders(stable, proc);
    ASSERT_EQ(found.holders.size(), 1u);
    EXPECT_EQ(found.holders[0].pid, 77);
}

// Another user's process: its descriptors cannot be read. Run as an unprivileged user (a child
// that drops root), as a user runs it.
TEST_F(PortHoldersTest, SaysWhenSomeProcessesCouldNotBeRead) {
    Process(5, "getty", {"/dev/ttyS0"});
    Process(6, "secret", {"/dev/ttyS0"});
    ASSERT_EQ(chmod((proc + "/6/fd").c_str(), 0), 0);
    for (const std::string& folder : {scratch.Path(), proc, proc + "/5", proc + "/5/fd", proc + "/6"})
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(said[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const platform::PortHolders found = platform::FindPortHolders("/dev/ttyS0", proc);
        const std::string text = std::to_string(found.holders.size()) + (found.someUnreadable ? "U" : "R") +
                                 platform::PortHoldersText(found);
        (void)!write(said[1], text.data(), text.size());
        _exit(0);
    }
    close(said[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    chmod((proc + "/6/fd").c_str(), 0700);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "could not drop privileges";
    EXPECT_EQ(text, "1UIt is held by getty (PID 5). Processes of other users could not be read.");
}

TEST_F(PortHoldersTest, TextsForNobodyFound) {
    EXPECT_EQ(platform::PortHoldersText({}), "") << "all processes read, none holds it: nothing to add";
    EXPECT_NE(platform::PortHoldersText({.someUnreadable = true}).find("not known"), std::string::npos);
}

// The "in use" reason of an open names the holder: here this test's own process.
TEST_F(PortHoldersTest, InUseReasonNamesTheHolder) {
    platform::PseudoTerminal line;
    ASSERT_TRUE(line.Valid());
    platform::SerialPort holder;
    ASSERT_TRUE(holder.Open(line.DevicePath()));
    platform::OpenFailure failure;
    EXPECT_FALSE(platform::TestPort(line.DevicePath(), &failure));
    EXPECT_EQ(failure.error, platform::OpenError::InUse);
    EXPECT_NE(failure.message.find("is in use by another program. It is held by "), std::string::npos)
        << failure.message;
    EXPECT_NE(failure.message.find("(PID " + std::to_string(getpid()) + ")"), std::string::npos) << failure.message;
}

}  // namespace
