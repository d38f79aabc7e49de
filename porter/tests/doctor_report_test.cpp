// The doctor's renderers on a table of results, and its list of devices on folders of the
// test's own (/dev, /sys/class/tty, /proc) with a permission-denied seam.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"
#include "porter/doctor.hpp"
#include "simkit/json.hpp"

namespace {

namespace fs = std::filesystem;
using porter::DoctorDevice;
using porter::DoctorProbe;
using porter::DoctorReport;
using porter::LineSeen;

// Designated initializers leave every field not named at its default, so the rows set only what
// each case needs.
DoctorReport OnCom1(std::vector<DoctorProbe> probes) {
    return {.user = "alice", .chosenPort = "COM1", .chosenDevice = "/dev/ttyUSB0", .probes = std::move(probes)};
}

TEST(DoctorReportTest, TextAndJsonSayTheSameOfEachResult) {
    const struct {
        const char* why;
        DoctorReport report;
        std::vector<std::string> textHas;
        std::vector<std::string> jsonHas;
    } rows[] = {
        {"no device and no COM name: the text says how to get one, no probe ran",
         {.user = "alice", .noPortReason = "no COM name stands for a device"},
         {"Serial ports, as seen by user alice:\n  none:", "No organizer probe: no COM name stands for a device\n",
          "Result: no organizer answered.\n"},
         {"\"devices\": []", "\"port\": \"\"", "\"no_port_reason\": \"no COM name stands for a device\"",
          "\"organizer_answered\": false"}},
        {"a usable adapter with its stable name and two COM names",
         {.user = "alice",
          .devices = {{.device = "/dev/ttyUSB0",
                       .kind = "USB adapter",
                       .comNames = {"COM1", "COM3"},
                       .stableName = "/dev/serial/by-id/usb-FTDI_A1-if00-port0"}}},
         {"  /dev/ttyUSB0 (USB adapter): COM1, COM3\n    stable name: /dev/serial/by-id/usb-FTDI_A1-if00-port0\n"
          "    this user may open it\n"},
         {"\"com_names\": [\"COM1\", \"COM3\"]", "\"stable_name\": \"/dev/serial/by-id/usb-FTDI_A1-if00-port0\"",
          "\"access\": \"usable\""}},
        {"permission missing: the fix on a line of its own, not the reason that repeats it",
         {.user = "alice",
          .devices = {{.device = "/dev/ttyS0",
                       .kind = "built-in port",
                       .access = platform::OpenError::PermissionDenied,
                       .reason = "Access to /dev/ttyS0 is denied. FIX",
                       .fix = "sudo usermod -a -G dialout alice"}}},
         {"  /dev/ttyS0 (built-in port), no COM name\n    this user may not open it\n"
          "    fix: sudo usermod -a -G dialout alice\n"},
         {"\"access\": \"permission-denied\"", "\"fix\": \"sudo usermod -a -G dialout alice\""}},
        {"a busy device: the Load's reason, and the holders for scripts",
         {.user = "alice",
          .devices = {{.device = "/dev/ttyUSB1",
                       .kind = "[Ports] entry",
                       .comNames = {"COM2"},
                       .access = platform::OpenError::InUse,
                       .reason = "COM2 (/dev/ttyUSB1) is in use by another program. It is held by minicom (PID 42).",
                       .holders = {{42, "minicom"}},
                       .holdersIncomplete = true}}},
         {"    cannot be opened: COM2 (/dev/ttyUSB1) is in use by another program. It is held by minicom (PID 42).\n"},
         {"\"access\": \"in-use\"", "\"holders\": [{\"pid\": 42, \"name\": \"minicom\"}]",
          "\"holders_incomplete\": true"}},
        {"an RV organizer answered; the other paths saw its bytes as noise",
         OnCom1({{.path = "RV", .seen = LineSeen::Answered, .model = "RV organizer, model code 0x9200", .bytes = 2},
                 {.path = "JEX docking", .seen = LineSeen::Noise, .bytes = 1}}),
         {"Organizer on COM1 (/dev/ttyUSB0):\n  RV: answered: RV organizer, model code 0x9200\n",
          "  JEX docking: 1 byte came, but no answer on this path", "Result: an organizer answered on COM1 (RV).\n"},
         {"{\"path\": \"RV\", \"seen\": \"answered\", \"model\": \"RV organizer, model code 0x9200\"",
          "{\"path\": \"JEX docking\", \"seen\": \"noise\"", "\"bytes\": 1}", "\"organizer_answered\": true"}},
        {"a DM organizer with its memory answer",
         OnCom1({{.path = "JEX docking",
                  .seen = LineSeen::Answered,
                  .model = "DM-208 (DM organizer)",
                  .memory = "room for a Load"}}),
         {"  JEX docking: answered: DM-208 (DM organizer); memory: room for a Load\n"},
         {"\"memory\": \"room for a Load\""}},
        {"silence, echo and a port that would not open are three different things",
         OnCom1(
             {{.path = "RV", .seen = LineSeen::Nothing},
              {.path = "JEX docking", .seen = LineSeen::EchoOnly},
              {.path = "JEX infrared", .seen = LineSeen::NotOpened, .detail = "COM1 (/dev/ttyUSB0) does not exist."}}),
         {"  RV: nothing on the line\n", "  JEX docking: echo only:",
          "  JEX infrared: not probed: the port cannot be opened (COM1 (/dev/ttyUSB0) does not exist.)\n",
          "Result: no organizer answered.\n"},
         {"\"seen\": \"nothing\"", "\"seen\": \"echo-only\"", "\"seen\": \"not-opened\""}},
    };
    // Each row checks fragments, not whole documents, so the wording around them can change
    // without breaking the test. SCOPED_TRACE tags any failure with the row's why.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string text = porter::DoctorText(row.report);
        for (const std::string& part : row.textHas)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        const std::string json = porter::DoctorJson(row.report);
        for (const std::string& part : row.jsonHas)
            EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
        // Scripts read it: one well-formed document whose verdict matches the text's.
        const simkit::Json parsed = simkit::Json::Parse(json);
        EXPECT_EQ(parsed["organizer_answered"].AsBool(), row.report.OrganizerAnswered());
        EXPECT_EQ(parsed["devices"].size(), row.report.devices.size());
    }
}

// Text from a device or process name that holds quotes or control bytes stays one valid
// JSON string.
TEST(DoctorReportTest, JsonKeepsOddNamesValid) {
    // A quote, a backslash, a tab and a newline must survive escaping and parsing unchanged.
    DoctorReport report{.user = "a\"b"};
    report.devices.push_back({.device = "/dev/tty\\x", .kind = "k", .holders = {{7, "na\tme\n"}}});
    const simkit::Json parsed = simkit::Json::Parse(porter::DoctorJson(report));
    EXPECT_EQ(parsed["user"].AsString(), "a\"b");
    EXPECT_EQ(parsed["devices"][0]["holders"][0]["name"].AsString(), "na\tme\n");
}

// Builds a fake dev, sys and proc tree in a private temp folder and points detection at dev and
// sys. TearDown resets both to empty strings.
class DoctorDevicesTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dev + "/serial/by-id");
        // Device nodes are empty files: only their names matter to detection.
        for (const char* name : {"ttyS0", "ttyS1", "ttyACM0", "ttyUSB0"}) platform_test::WriteAll(dev + "/" + name, "");
        // ttyS0 and ttyS1 get different type files, and only ttyS0 is then listed as a built-in
        // port.
        for (const auto& [name, type] : {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS1", "0\n"}}) {
            fs::create_directories(sys + "/" + name);
            platform_test::WriteAll(sys + "/" + name + "/type", type);
        }
        // The relative target resolves from serial/by-id back to dev/ttyUSB0, which becomes that
        // device's stable name.
        fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0");
        fs::create_directories(proc + "/4242/fd");
        platform_test::WriteAll(proc + "/4242/comm", "minicom\n");
        // A descriptor link under the fake process makes pid 4242, with comm "minicom", a holder
        // of ttyACM0.
        fs::create_symlink(dev + "/ttyACM0", proc + "/4242/fd/3");
        platform::SetDetectionFolders(dev, sys);
    }
    void TearDown() override { platform::SetDetectionFolders("", ""); }

    // Members initialize in declaration order. scratch comes first because dev, sys and proc are
    // built from its FilePath.
    platform::PrivateTempFolder scratch;
    std::string dev = scratch.FilePath("dev");
    std::string sys = scratch.FilePath("sys");
    std::string proc = scratch.FilePath("proc");
    platform_test::ScopedHome home;
    // COM names: COM1..COM3 are the detected devices; COM5 is named in the environment.
    platform_test::ScopedEnv com5{"COM5_DEVICE", "/dev/organizer-cable"};
};

// The order a user reads them in, each with what a Load would meet: the seam answers as the
// devices of a real machine would (a busy modem, a port of root, a missing named device).
TEST_F(DoctorDevicesTest, AdaptersFirstThenBuiltInPortsThenNamedDevices) {
    // The tryOpen seam answers by COM name, and an empty OpenFailure means the port opened. The
    // fixture's names are COM1 for ttyUSB0, COM2 for ttyACM0, COM3 for ttyS0 and COM5 from the
    // environment.
    const porter::DoctorSources sources{
        .procFolder = proc, .tryOpen = [&](const std::string& name) -> platform::OpenFailure {
            if (name == "COM2") return {platform::OpenError::InUse, "COM2 is in use by another program."};
            if (name == "COM3") return {platform::OpenError::PermissionDenied, "Access to COM3 is denied."};
            if (name == "COM5") return {platform::OpenError::NotFound, "COM5 (/dev/organizer-cable) does not exist."};
            return {};
        }};
    const std::vector<DoctorDevice> devices = porter::GatherDevices(sources);
    // Four devices are expected: ttyS1 is left out, and the other three detected devices plus the
    // named one make four.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].device, dev + "/ttyUSB0");
    EXPECT_EQ(devices[0].kind, "USB adapter");
    EXPECT_EQ(devices[0].comNames, std::vector<std::string>{"COM1"});
    EXPECT_EQ(devices[0].stableName, dev + "/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0");
    EXPECT_EQ(devices[0].access, platform::OpenError::None);

    EXPECT_EQ(devices[1].device, dev + "/ttyACM0");
    // COM2 fails as in use, and the holder comes from the fake proc folder.
    EXPECT_EQ(devices[1].access, platform::OpenError::InUse);
    ASSERT_EQ(devices[1].holders.size(), 1u);
    EXPECT_EQ(devices[1].holders[0].pid, 4242);
    EXPECT_EQ(devices[1].holders[0].name, "minicom");
    EXPECT_TRUE(devices[1].stableName.empty());

    EXPECT_EQ(devices[2].device, dev + "/ttyS0") << "ttyS1 has no UART behind it";
    EXPECT_EQ(devices[2].kind, "built-in port");
    EXPECT_EQ(devices[2].access, platform::OpenError::PermissionDenied);
    // The fix must name the usermod command, this user and the need to log in again.
    EXPECT_NE(devices[2].fix.find("sudo usermod -a -G "), std::string::npos) << devices[2].fix;
    EXPECT_NE(devices[2].fix.find(platform::UserName()), std::string::npos) << devices[2].fix;
    EXPECT_NE(devices[2].fix.find("log out and log in again"), std::string::npos) << devices[2].fix;

    // A device named by an environment variable is listed even though it does not exist. Its kind
    // is the variable's name.
    EXPECT_EQ(devices[3].device, "/dev/organizer-cable");
    EXPECT_EQ(devices[3].kind, "COM5_DEVICE");
    EXPECT_EQ(devices[3].comNames, std::vector<std::string>{"COM5"});
    EXPECT_EQ(devices[3].access, platform::OpenError::NotFound);
}

TEST_F(DoctorDevicesTest, ASettingsEntryForADetectedDeviceAddsItsComName) {
    fs::create_directories(home.ConfigFolder());
    // A [Ports] entry mapping COM7 to ttyUSB0 adds COM7 after the detected COM1 instead of adding
    // a new device.
    platform_test::WriteAll(home.ConfigFolder() + "/Porter.ini", "[Ports]\nCOM7=" + dev + "/ttyUSB0\n");
    const std::vector<DoctorDevice> devices =
        porter::GatherDevices({.tryOpen = [](const std::string&) { return platform::OpenFailure{}; }});
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].comNames, (std::vector<std::string>{"COM1", "COM7"}));
}

}  // namespace
