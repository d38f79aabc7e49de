// porter --doctor as a user runs it: against the simulated organizer on each path, on a silent
// line, on a line that only echoes, and on a port this test holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/serial.hpp"
#include "platform_test/time_scale.hpp"
#include "porter_run.hpp"
#include "simkit/json.hpp"
#include "simkit/sim_process.hpp"

namespace {

using simkit::Json;

// The probe of one path in the doctor's JSON.
const Json& Probe(const Json& report, const std::string& path) {
    // Returns the first entry of report["probes"] whose "path" equals the name. When no probe has
    // that path it throws std::runtime_error, which gtest records as a failure of the calling test
    // instead of handing back a dangling reference.
    for (const Json& probe : report["probes"].Items())
        if (probe["path"].AsString() == path) return probe;
    throw std::runtime_error("no probe of path " + path);
}

// Every doctor run in this file starts from settings written at construction: COM1 as the port and
// both probe timeouts at 1000 ms. A test then only maps COM1 to a device with SetPort before
// calling Doctor.
class DoctorRun : public porter_test::PorterRunner {
public:
    DoctorRun() { WriteSettings("[Commport]\nPort=1\n[TypeIdentify]\nRVTimeout=1000\nJeXTimeout=1000\n"); }
    // Puts "--doctor" first and the extra arguments after it in their order, so Doctor({"--json"})
    // runs porter with "--doctor --json".
    porter_test::PorterResult Doctor(const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"--doctor"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Run(arguments);
    }
};

struct OrganizerRow {
    const char* name;
    std::vector<std::string> sim;
    const char* path;   // the path that must answer
    const char* model;  // in its answer
    // The time scale handed to ScopedTimeScale for this row: the RV row runs at
    // kRvLinkTestTimeScale, both DM-208 rows at kTestTimeScale.
    uint32_t scale;
    const char* why;
};

// Lets gtest name a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const OrganizerRow& row, std::ostream* out) {
    *out << row.name;
}

class DoctorFindsTheOrganizer : public testing::TestWithParam<OrganizerRow> {};

TEST_P(DoctorFindsTheOrganizer, OnItsPathWithItsModel) {
    const OrganizerRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // Declared before the simulator and the runner, so the shortened time is in force while both
    // run, and it is destroyed only after they are.
    platform_test::ScopedTimeScale time(row.scale);
    simkit::SimProcess sim(row.sim);
    DoctorRun run;
    run.SetPort(1, sim.Device());
    const porter_test::PorterResult result = run.Doctor({"--json"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    const Json report = Json::Parse(result.output);
    EXPECT_TRUE(report["organizer_answered"].AsBool());
    // Port=1 in the settings is reported as COM1, and port_device must be the simulator's device
    // path that SetPort mapped it to.
    EXPECT_EQ(report["port"].AsString(), "COM1");
    EXPECT_EQ(report["port_device"].AsString(), sim.Device());
    const Json& answered = Probe(report, row.path);
    EXPECT_EQ(answered["seen"].AsString(), "answered") << result.output;
    // A substring match: the reported model only has to contain row.model, e.g. any text holding
    // "DM-208".
    EXPECT_NE(answered["model"].AsString().find(row.model), std::string::npos) << result.output;
    EXPECT_TRUE(result.errors.empty()) << "the probes' messages stay out of the way: " << result.errors;
    // Stopping the simulator yields its record. Each violation becomes one "kind: detail" line, so
    // comparing the joined text with the empty string prints every violation at once when there
    // are any.
    const Json record = sim.Stop();
    std::string violations;
    for (const Json& violation : record["violations"].Items())
        violations += violation["kind"].AsString() + ": " + violation["detail"].AsString() + "\n";
    EXPECT_EQ(violations, "") << "the probes speak the organizer's protocol";
}

INSTANTIATE_TEST_SUITE_P(
    EachPath, DoctorFindsTheOrganizer,
    testing::Values(OrganizerRow{"Rv",
                                 {"--personality", "rv"},
                                 "RV",
                                 "model code 0x9200",
                                 platform_test::kRvLinkTestTimeScale,
                                 "the RV announcement, then the download thread's steps up to the model"},
                    OrganizerRow{"Dm208Docking",
                                 {"--personality", "dm208"},
                                 "JEX docking",
                                 "DM-208",
                                 platform_test::kTestTimeScale,
                                 "the docking station's call, the start block and the system information"},
                    OrganizerRow{"Dm208Infrared",
                                 {"--personality", "dm208", "--path", "infrared"},
                                 "JEX infrared",
                                 "DM-208",
                                 platform_test::kTestTimeScale,
                                 "any byte over infrared, then the start block in that framing"}),
    [](const testing::TestParamInfo<OrganizerRow>& info) { return std::string(info.param.name); });

// A pseudo-terminal whose far end the test keeps open and, when asked, echoes.
class FarEnd {
public:
    // With echo, the thread starts here and runs Echo until destruction. Without it, nothing ever
    // reads or writes the master side, so the line stays silent while still open.
    explicit FarEnd(bool echo) {
        if (echo) echo_ = std::thread([this] { Echo(); });
    }
    // stop_ is set before the join, and Echo rechecks it after each poll of at most 20 ms, so the
    // destructor waits about one poll window.
    ~FarEnd() {
        stop_ = true;
        if (echo_.joinable()) echo_.join();
    }
    const std::string& Device() const { return line_.DevicePath(); }

private:
    // Waits up to 20 ms for data on the master side so a stop request is noticed promptly. Poll
    // timeouts and errors just loop, and each successful read of up to 256 bytes is sent back
    // unchanged.
    void Echo() {
        char buffer[256];
        while (!stop_) {
            pollfd waiting{line_.MasterFd(), POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            const ssize_t got = read(line_.MasterFd(), buffer, sizeof buffer);
            if (got > 0) line_.Send(buffer, static_cast<size_t>(got));
        }
    }

    // Constructed before the constructor body starts the echo thread and destroyed only after the
    // destructor has joined it, so the line outlives every read and send Echo makes.
    platform::PseudoTerminal line_;
    std::atomic<bool> stop_{false};
    std::thread echo_;
};

// seen is the value every probe's "seen" must hold; text is a piece the plain-text report must
// contain.
struct QuietRow {
    const char* name;
    bool echo;
    const char* seen;
    const char* text;
    const char* why;
};

void PrintTo(const QuietRow& row, std::ostream* out) {
    *out << row.name;
}

class DoctorOnAQuietLine : public testing::TestWithParam<QuietRow> {};

// Runs the doctor twice on the same far end. The JSON run must report row.seen for all three paths
// within the time budget. The plain-text run must then contain row.text and the no-organizer
// result. Both runs exit with 1.
TEST_P(DoctorOnAQuietLine, SaysWhatTheLineShowed) {
    const QuietRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // Default scale. RealMs turns the 20000 ms budget into real milliseconds at that scale.
    platform_test::ScopedTimeScale time;
    FarEnd far(row.echo);
    DoctorRun run;
    run.SetPort(1, far.Device());
    // Only the JSON run is timed.
    const auto started = std::chrono::steady_clock::now();
    const porter_test::PorterResult json = run.Doctor({"--json"});
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(json.exitCode, 1) << json.output << json.errors;
    const Json report = Json::Parse(json.output);
    for (const char* path : {"RV", "JEX docking", "JEX infrared"})
        EXPECT_EQ(Probe(report, path)["seen"].AsString(), row.seen) << path;
    // The probes' own windows (1 s, 1 s and infrared's 10 s) on shortened time, with room.
    EXPECT_LT(tookMs, time.RealMs(20000)) << "each path listens once, for its own time";
    const porter_test::PorterResult text = run.Doctor();
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.output.find(row.text), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Result: no organizer answered.\n"), std::string::npos) << text.output;
}

INSTANTIATE_TEST_SUITE_P(SilenceAndEcho, DoctorOnAQuietLine,
                         testing::Values(QuietRow{"Silent", false, "nothing", "  RV: nothing on the line\n",
                                                  "nobody on the far end: not a byte on any path"},
                                         QuietRow{"EchoOnly", true, "echo-only", "  RV: echo only:",
                                                  "the line gives back what was sent: a cable without an organizer"}),
                         [](const testing::TestParamInfo<QuietRow>& info) { return std::string(info.param.name); });

// The test holds the port as another program would: the doctor names this process, and the
// probes do not run on it.
TEST(DoctorOnAHeldPort, NamesTheHoldersPid) {
    // The pseudo-terminal's device is opened from this process, so the holder the doctor must name
    // is this test's own PID.
    platform::PseudoTerminal line;
    ASSERT_TRUE(line.Valid());
    platform::SerialPort holder;
    ASSERT_TRUE(holder.Open(line.DevicePath()));
    DoctorRun run;
    run.SetPort(1, line.DevicePath());
    const porter_test::PorterResult result = run.Doctor({"--json"});
    EXPECT_EQ(result.exitCode, 1);
    const Json report = Json::Parse(result.output);
    const std::string pid = std::to_string(getpid());
    bool listed = false;
    // Only the entry for this device is checked, and listed makes sure that entry appears at all.
    for (const Json& device : report["devices"].Items()) {
        if (device["device"].AsString() != line.DevicePath()) continue;
        listed = true;
        EXPECT_EQ(device["access"].AsString(), "in-use");
        EXPECT_NE(device["reason"].AsString().find("(PID " + pid + ")"), std::string::npos)
            << "the Load's own words name the holder: " << device["reason"].AsString();
        bool named = false;
        // Any holder with this process's PID satisfies the check, whatever the order of the
        // holders.
        for (const Json& holding : device["holders"].Items()) named = named || holding["pid"].AsInt() == getpid();
        EXPECT_TRUE(named) << result.output;
    }
    EXPECT_TRUE(listed) << result.output;
    // The probe on a held port is not opened, so RV reports "not-opened" rather than "nothing".
    EXPECT_EQ(Probe(report, "RV")["seen"].AsString(), "not-opened");

    const porter_test::PorterResult text = run.Doctor();
    const std::string held = "is in use by another program. It is held by ";
    EXPECT_NE(text.output.find(held), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("(PID " + pid + ")"), std::string::npos) << text.output;

    // A Load on the same port says the same in its "not available" message.
    const std::string qdt = run.Scratch("contacts.qdt");
    platform_test::WriteAll(qdt, porter_test::ContactsQdt());
    // The Load goes through the same COM1 mapping to the still-held line, with the contacts file
    // just written to the runner's scratch folder.
    const porter_test::PorterResult load = run.Run({"--load", qdt});
    EXPECT_EQ(load.exitCode, 1);
    EXPECT_NE(load.errors.find(held), std::string::npos) << load.errors;
    EXPECT_NE(load.errors.find("(PID " + pid + ")"), std::string::npos) << load.errors;
}

// Each row gives --doctor a file, alone or with --check or --load. All must exit with 2 and print
// the same usage message, and row.arguments[1] identifies the failing row.
TEST(DoctorCommandLine, BadCombinationsAreUsageErrors) {
    DoctorRun run;
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } rows[] = {
        {{"--doctor", "file.qdt"}, "--doctor takes no file"},
        {{"--doctor", "--check", "file.qdt"}, "--doctor takes no file"},
        {{"--doctor", "--load", "file.qdt"}, "--doctor takes no file"},
    };
    for (const auto& row : rows) {
        const porter_test::PorterResult result = run.Run(row.arguments);
        EXPECT_EQ(result.exitCode, 2) << row.arguments[1];
        EXPECT_NE(result.errors.find(row.says), std::string::npos) << result.errors;
    }
}

}  // namespace
