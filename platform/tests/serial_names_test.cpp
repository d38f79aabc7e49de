/*
 * Tests how COM-style port names map to serial devices: parsing the port number, detecting devices
 * from a dev folder and a sysfs-like folder, and resolving a name. A name resolves through the
 * COMn_DEVICE environment variable, which beats the [ports] section of Porter.ini, or else through
 * detection, while a path stands for itself. SetDetectionFolders points detection at test folders,
 * and empty strings return it to the system's own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.hpp"
#include "platform/serial.hpp"
#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace {

using platform_test::ScopedEnv;
using platform_test::WriteAll;

// The COM prefix is matched without regard to case and leading zeros are accepted; the number must
// be at least 1 and made only of digits, and COM99999 is refused as too large.
TEST(SerialNamesTest, ComPortNumbers) {
    const struct {
        const char* name;
        std::optional<int> number;
    } cases[] = {
        {"COM1", 1},
        {"com2", 2},
        {"CoM12", 12},
        {"COM01", 1},
        {"COM", std::nullopt},
        {"COM0", std::nullopt},
        {"COM-1", std::nullopt},
        {"COM1x", std::nullopt},
        {"LPT1", std::nullopt},
        {"COM 1", std::nullopt},
        {"COM99999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ComPortNumber(c.name), c.number) << c.name;
    }
}

TEST(SerialNamesTest, DetectionPutsUsbAdaptersFirstAndSkipsEmptyUarts) {
    platform::PrivateTempFolder scratch;
    ASSERT_TRUE(scratch.Valid());
    const std::string dev = scratch.FilePath("dev");
    const std::string sys = scratch.FilePath("sys");
    std::filesystem::create_directories(dev);
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSBx", "tty0",
                             "console", "ttyACM"}) {
        WriteAll(dev + "/" + name, "");
    }
    // ttyS1 has no chip behind it (type 0), ttyS2 no record at all.
    for (const auto& [name, type] :
         {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS1", "0\n"}, std::pair{"ttyS10", "4\n"}}) {
        std::filesystem::create_directories(sys + "/" + name);
        WriteAll(sys + "/" + name + "/type", type);
    }
    // USB adapters come first, then ACM devices, then UARTs, each group sorted by number so that 2
    // comes before 10; names outside these groups or without a number, and UARTs whose type is 0
    // or missing, are left out.
    const std::vector<std::string> expected = {dev + "/ttyUSB2", dev + "/ttyUSB10", dev + "/ttyACM0", dev + "/ttyS0",
                                               dev + "/ttyS10"};
    EXPECT_EQ(platform::DetectSerialDevices(dev, sys), expected);
    // A dev folder that does not exist yields an empty list, not an error.
    EXPECT_TRUE(platform::DetectSerialDevices(scratch.FilePath("none"), sys).empty());

    // Port names resolve with the folders tests give, until the system's are restored.
    platform::SetDetectionFolders(dev, sys);
    ScopedEnv unset("COM4_DEVICE", std::nullopt);
    EXPECT_EQ(platform::DetectSerialDevices(), expected);
    // With no variable set, COM4 resolves to ttyS0, the fourth entry of the detected list.
    const platform::ResolvedPort com4 = platform::ResolvePort("COM4");
    // Restored right after resolving, so the system folders are back before any check runs.
    platform::SetDetectionFolders("", "");
    EXPECT_EQ(com4.device, dev + "/ttyS0");
    EXPECT_EQ(com4.source, platform::PortSource::Detected);
}

TEST(SerialNamesTest, EnvironmentBeatsSettingsFile) {
    platform_test::ScopedHome home;
    const std::string settings = platform::SettingsFilePath("Porter.ini");
    // SettingsFilePath prefers a file beside the program, so a path that does not start with the
    // temporary HOME means the file written here would never be read.
    if (settings.rfind(home.Path(), 0) != 0) {
        GTEST_SKIP() << "a Porter.ini beside the test program takes precedence";
    }
    std::filesystem::create_directories(home.ConfigFolder());
    // Only the [ports] section counts: the COM3 entry under [Other] must not be taken.
    WriteAll(settings,
             "[Other]\nCOM3=/dev/wrong\n[ports]\ncom3=/dev/serial/by-id/usb-adapter\n"
             "COM4=/dev/ttyUSB7\n");

    ScopedEnv com3("COM3_DEVICE", std::nullopt);
    ScopedEnv com4("COM4_DEVICE", "/dev/pts/42");
    platform::ResolvedPort fromSettings = platform::ResolvePort("com3");
    EXPECT_EQ(fromSettings.device, "/dev/serial/by-id/usb-adapter");
    EXPECT_EQ(fromSettings.source, platform::PortSource::Settings);
    platform::ResolvedPort fromEnvironment = platform::ResolvePort("COM4");
    EXPECT_EQ(fromEnvironment.device, "/dev/pts/42");
    EXPECT_EQ(fromEnvironment.source, platform::PortSource::Environment);

    // ListComPorts(4) covers COM1 to COM4, so index 2 is COM3 and index 3 is COM4, each resolved
    // as a single name would be.
    const auto list = platform::ListComPorts(4);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].number, 3);
    EXPECT_EQ(list[2].port.device, "/dev/serial/by-id/usb-adapter");
    EXPECT_EQ(list[3].port.source, platform::PortSource::Environment);
    EXPECT_STREQ(platform::PortSourceName(list[3].port.source), "environment");
}

TEST(SerialNamesTest, PathsStandForThemselvesAndOtherNamesForNothing) {
    EXPECT_EQ(platform::ResolvePort("/dev/ttyUSB3").device, "/dev/ttyUSB3");
    EXPECT_EQ(platform::ResolvePort("/dev/ttyUSB3").source, platform::PortSource::Path);
    EXPECT_TRUE(platform::ResolvePort("LPT1").device.empty());
    EXPECT_TRUE(platform::ResolvePort("ttyUSB0").device.empty());
    EXPECT_EQ(platform::ResolvePort("").source, platform::PortSource::None);
}

}  // namespace
