// The protocol log: settings lookup, the dated file, the opening block and each line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_driver.hpp"
#include "ksrv.h"
#include "log_format.hpp"
#include "platform/clock.hpp"
#include "platform/ini.hpp"
#include "platform/paths.hpp"
#include "platform/tempfiles.hpp"

using ksrvtest::Answer;
using ksrvtest::Bytes;
using ksrvtest::MakePacket;

namespace {

// A fixed time, so the formatted lines can be compared exactly.
const ksrv::LogTime kTime{2000, 12, 31, 10, 5, 3, 250};

TEST(LogFormat, LinesAreBuiltPieceByPiece) {
    // The third argument is a length of 7: a header-only reply with length 0 and checksum 0x00F1,
    // as MakePacket computes.
    Bytes accepted = Answer(0xF100);
    EXPECT_EQ("10:05:03.250, Recv  : OK      , SOH , 0xF100, 0x0000, 0x00F1\r\n",
              ksrv::LogLine(kTime, accepted.data(), 7, KSRV_LOG_RECV, 0, 0));

    // Data bytes go on a second, indented line; the checksum 0x02C7 is FF+FF+03+00+41+42+43.
    Bytes data = MakePacket(KSRV_STX, 0xFFFF, {0x41, 0x42, 0x43});
    EXPECT_EQ(
        "10:05:03.250, Send  : OK      , STX , 0xFFFF, 0x0003, 0x02C7\r\n"
        "                      41, 42, 43\r\n",
        ksrv::LogLine(kTime, data.data(), static_cast<uint32_t>(data.size()), KSRV_LOG_SEND, 0, 0));

    // A non-zero status prints as 8 hex digits instead of OK, and a type with no name of its own,
    // 7 here, prints as Other.
    EXPECT_EQ("10:05:03.250, Check : 1000001E, SOH , 0xF100, 0x0000, 0x00F1\r\n",
              ksrv::LogLine(kTime, accepted.data(), 7, KSRV_LOG_CHECK, 0x1000001E, 0));
    EXPECT_EQ("10:05:03.250, Other : 00000001, SOH , 0xF100, 0x0000, 0x00F1\r\n",
              ksrv::LogLine(kTime, accepted.data(), 7, 7, 1, 0));

    // With the last argument 2, the two bytes are logged as a pair: a 0x00 type column and the raw
    // bytes dumped.
    const Bytes pair{0x00, 0x05};
    EXPECT_EQ("10:05:03.250, Send  : OK      , 0x00, \r\n                      00, 05\r\n",
              ksrv::LogLine(kTime, pair.data(), 2, KSRV_LOG_SEND, 0, 2));
    // A packet cut short shows what arrived and never reads past it.
    Bytes cut = MakePacket(KSRV_STX, 0xFFFF, Bytes(10, 0x41));
    EXPECT_EQ(
        "10:05:03.250, Recv  : 10000002, STX , 0xFFFF, 0x000A, 0x0000\r\n"
        "                      41, 41\r\n",
        ksrv::LogLine(kTime, cut.data(), 7, KSRV_LOG_RECV, 0x10000002, 0));
    EXPECT_EQ("", ksrv::LogLine(kTime, nullptr, 7, KSRV_LOG_RECV, 0, 0));
}

TEST(LogFormat, FileNameOpeningBlockAndDump) {
    EXPECT_EQ("KSRV20001231.log", ksrv::LogFileName(kTime));
    EXPECT_EQ("\r\n[Time],[Status],[Type],[Command/Reply(or Packet)],[Length],[ChechSum]\r\n",
              ksrv::LogOpeningBlock(true));
    // The separator is 69 '=' between CRLFs, 73 characters in all; the file test relies on that
    // length.
    EXPECT_EQ("\r\n" + std::string(69, '=') + "\r\n", ksrv::LogOpeningBlock(false));
    const Bytes bytes{0x01, 0xAB};
    EXPECT_EQ("01h, ABh\r\n", ksrv::PacketDumpLine(bytes.data(), 2));
}

// Points the settings and log folders at a private temporary folder.
class LogFileTest : public ::testing::Test {
protected:
    // rfind with position 0 is a prefix test, so it checks that the settings path now lies inside
    // the temporary home.
    void SetUp() override {
        ASSERT_TRUE(home.Valid());
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home.Path() + "/state").c_str(), 1);
        ASSERT_NE(platform::SettingsFilePath("LogOutput.INI").rfind(home.Path(), 0), std::string::npos)
            << "a LogOutput.INI beside the test program would take over";
    }
    void SetLevel(const char* level) {
        ASSERT_TRUE(
            platform::WriteProfileString("Output Log", "Level", level, platform::SettingsFilePath("LogOutput.INI")));
    }
    // Only the date forms the file name, so the time fields are zero.
    std::string TodaysLog() {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        ksrv::LogTime today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0, 0};
        return platform::LogFolder() + "/" + ksrv::LogFileName(today);
    }
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Declaration order matters: the driver is built before BoundDriver binds it, and destruction
    // runs in reverse, so the list is unbound before the driver dies.
    platform::PrivateTempFolder home;
    ksrvtest::FakeDriver line;
    ksrvtest::BoundDriver bound{line};
};

// No settings file means level 0 and no config file, and level "0" behaves the same: no log path,
// no file, and GetLogFilePath returns 0.
TEST_F(LogFileTest, NoSettingsOrLevelZeroWritesNothing) {
    EXPECT_EQ(0u, KSRVGetOutputLogLevel(nullptr));
    EXPECT_EQ(nullptr, KSRVFindLogConfigFile(nullptr));
    KSP_COMM* port = KSRVOpenPort("COM1");
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(nullptr, port->pszLogPath);
    KSRVClosePort(port);

    SetLevel("0");
    port = KSRVOpenPort("COM1");
    EXPECT_EQ(nullptr, port->pszLogPath);
    KSRVClosePort(port);
    EXPECT_FALSE(std::ifstream(TodaysLog()).is_open());
    char folder[512];
    EXPECT_EQ(0u, GetLogFilePath(folder, sizeof folder));
}

TEST_F(LogFileTest, LevelOneLogsOpeningBlocksAndEveryPacket) {
    SetLevel("1");
    char* settings = KSRVFindLogConfigFile(nullptr);
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(platform::SettingsFilePath("LogOutput.INI"), settings);
    KSRVFree(settings);
    EXPECT_EQ(1u, KSRVGetOutputLogLevel(nullptr));
    char folder[512];
    ASSERT_EQ(1u, GetLogFilePath(folder, sizeof folder));
    EXPECT_EQ(platform::LogFolder() + "/", folder);

    platform::ManualClock clock(1000, 0);
    platform::SetClock(&clock);
    KSC_COMM record{};
    record.pPort = KSRVOpenPort("COM1");
    ASSERT_NE(nullptr, record.pPort);
    ASSERT_NE(nullptr, record.pPort->pszLogPath);
    EXPECT_EQ(TodaysLog(), record.pPort->pszLogPath);
    KSRVINFO* info = nullptr;
    KSRVGetStructHandle(&info);
    info->pCurrent = &record;

    ksrvtest::Organizer organizer(line);
    // Every packet the PC writes gets an 0xF100 reply, and the link request is answered because
    // answerLink defaults to true.
    organizer.onPacket = [&](const Bytes&, int) { line.Queue(Answer(0xF100)); };
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(1u, KSRVMakeSendPacketGX(0x02, &record, 0, &packet, &length));
    uint8_t* received = nullptr;
    uint32_t receivedLength = 0;
    uint16_t code = 0;
    ASSERT_EQ(1u, KSRVSendRecvPacketGX(&record, packet, length, &received, &receivedLength, &code));
    ASSERT_EQ(1u, KSRVParseRecvPacketGX(&record, received, receivedLength, &code));
    KSRVFree(received);
    // With the link left unanswered and a write timeout of 1000, the second exchange fails and
    // logs a Send line with a non-OK status.
    organizer.answerLink = false;  // the next command fails: a failed Send line
    KSP_CONFIG config{};
    GetConfig(record.pPort, &config);
    config.dwWriteTimeout = 1000;
    SetConfig(record.pPort, &config);
    ASSERT_EQ(0u, KSRVSendRecvPacketGX(&record, packet, length, &received, &receivedLength, &code));
    // The same packet is sent twice and freed only after the second exchange.
    KSRVFree(packet);
    KSRVClosePort(record.pPort);
    info->pCurrent = nullptr;

    // A second open and close must append only the separator: the file must end with it and hold
    // the header just once.
    KSP_COMM* again = KSRVOpenPort("COM1");
    KSRVClosePort(again);

    std::string text = Read(TodaysLog());
    const std::string header = "\r\n[Time],[Status],[Type],[Command/Reply(or Packet)],[Length],[ChechSum]\r\n";
    ASSERT_EQ(0u, text.find(header));
    size_t send = text.find(", Send  : OK      , SOH , 0x0002, 0x0000, 0x0002\r\n");
    size_t recv = text.find(", Recv  : OK      , SOH , 0xF100, 0x0000, 0x00F1\r\n");
    size_t failed = text.find(", Send  : 10000003, SOH , 0x0002, 0x0000, 0x0002\r\n");
    size_t separator = text.find("\r\n" + std::string(69, '=') + "\r\n");
    EXPECT_NE(std::string::npos, send);
    EXPECT_LT(send, recv);
    EXPECT_LT(recv, failed);
    EXPECT_LT(failed, separator);
    EXPECT_EQ(text.size(), separator + 73);
    EXPECT_EQ(std::string::npos, text.find(header, 1));
}

TEST_F(LogFileTest, AnUnwritableLogLosesLinesButNotTheExchange) {
    SetLevel("1");
    KSP_COMM* port = KSRVOpenPort("COM1");
    ASSERT_NE(nullptr, port);
    // The path is replaced with a KSRVMalloc buffer, to match the KSRVFree on the old one that the
    // port releases when closed.
    KSRVFree(port->pszLogPath);
    port->pszLogPath = static_cast<char*>(KSRVMalloc(64));
    std::snprintf(port->pszLogPath, 64, "%s", "/nonexistent-folder/KSRV.log");
    Bytes packet = Answer(0xF100);
    // Logging to a path that cannot be opened must lose the lines quietly, and the close must
    // still succeed.
    KSRVPacketLog(port, packet.data(), 7, 1);
    WriteLogFile(port, packet.data(), KSRV_LOG_SEND, 0);
    EXPECT_EQ(1u, KSRVClosePort(port));
}

}  // namespace
