// Loading data into GX organizers end to end: porter identifies the simulated GX organizer,
// resolves the category, runs the box converter and sends its box file; the box the organizer
// received must be byte for byte what `repacker` makes of the data section. Also the
// converter failing, cancelled or interrupted, and two Loads in one porter run on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../porter/jex/tests/box_files.hpp"
#include "../porter/jex/tests/qdt_files.hpp"
#include "../repacker/tests/sample_sections.hpp"
#include "platform_test/fifo.hpp"
#include "qdt/qdt_file.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::HasLine;
using e2e::kComplete;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;
using e2e::Upper;
using jex_test::FolderEntries;

const char kConversionError[] = "Downloader: Data convertion error.";
const char kNotSupported[] = "Downloader: This type of the data is not supported by your Organizer.";
const char kFullBox[] = "Business,Personal,Family,Home,Work,School,Club,Sport,Music,Travel,Books,Games,OTHERS";

struct Organizer {
    std::string personality;
    int mode;  // 0 docking station, 1 infrared
    std::vector<std::string> options = {};
};

struct LoadRun {
    ProgramRun run;
    simkit::Json record;
    std::vector<std::string> commands;
    std::vector<std::string> payloads;  // hex, upper case, in the order received
};

// A section of the converter's samples without its end byte, which the QDT file's </DATA>
// line stands for.
std::string Sample(const std::string& golden) {
    for (const samples::GoldenCase& c : samples::kSections)
        if (golden == c.golden) return c.section.substr(0, c.section.size() - 1);
    ADD_FAILURE() << "no sample section " << golden;
    return {};
}

// Whether a process has ended (gone, or a zombie waiting for its reaper).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// This build's porter copied into a folder of its own beside a stand-in converter (none when
// body is empty): porter runs the converter from its own folder. The shared libraries are
// linked in from the build.
std::string PorterWithStandIn(const std::string& folder, const std::string& body) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::copy_file(Program("porter"), folder + "/porter", fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(platform::ProgramFolder()))
        if (entry.path().extension() == ".so" && !fs::exists(folder + "/" + entry.path().filename().string()))
            fs::create_symlink(entry.path(), folder + "/" + entry.path().filename().string());
    fs::remove(folder + "/repacker");
    if (!body.empty()) jex_test::WriteScript(folder + "/repacker", body);
    return folder + "/porter";
}

class GxLoad : public testing::Test {
protected:
    // Points COM1 at the organizer and writes the settings for it (JEX tried first).
    void Prepare(const simkit::SimProcess& sim, int mode) {
        session.SetPort(1, sim.Device());
        session.WriteSettings("[Commport]\nPort=1\nMode=" + std::to_string(mode) + "\n[TypeIdentify]\nType=1\n");
    }
    static std::vector<std::string> SimOptions(const Organizer& organizer) {
        std::vector<std::string> options{"--personality", organizer.personality, "--path",
                                         organizer.mode == 1 ? "infrared" : "docking"};
        options.insert(options.end(), organizer.options.begin(), organizer.options.end());
        return options;
    }
    static LoadRun Collect(ProgramRun run, simkit::SimProcess& sim) {
        LoadRun out;
        out.run = std::move(run);
        out.record = sim.Stop();
        for (const simkit::Json& c : out.record["commands"].Items()) out.commands.push_back(c["text"].AsString());
        for (const simkit::Json& p : out.record["payloads"].Items()) out.payloads.push_back(Upper(p["hex"].AsString()));
        return out;
    }
    // porter (this build's, or another) run on file against a fresh organizer; with a script,
    // the form's buttons come from it instead of --load.
    LoadRun Load(const std::string& file, const Organizer& organizer, const std::string& script = "",
                 const std::string& porter = Program("porter")) {
        simkit::SimProcess sim(SimOptions(organizer));
        Prepare(sim, organizer.mode);
        const bool byForm = script.find("form load") != std::string::npos;
        ProgramRun run = session.Start(
            porter, byForm ? std::vector<std::string>{file} : std::vector<std::string>{"--load", file}, script);
        return Collect(std::move(run), sim);
    }

    std::string WriteQdt(const std::string& name, const std::string& type, const std::string& category,
                         const std::string& section) {
        std::string path = session.Scratch(name);
        jex_test::WriteDataQdt(path, type, category, section);
        return path;
    }
    // A vCard or vCalendar sample converted by the front end, as a user's file would be.
    std::string Converted(const std::string& sample, const std::string& name) {
        std::string path = session.Scratch(name);
        ProgramRun run = session.Start(Program("download"), {"-o", path, std::string(SAMPLES_DIR) + "/" + sample});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return path;
    }
    // The box file repacker makes of the file's data section as porter hands it over.
    static std::string ExpectedBox(const std::string& qdt, int categoryNumber) {
        CQdtFile file(qdt);
        EXPECT_TRUE(file.Read()) << qdt;
        return platform_test::HexText(
            jex_test::BoxOf(jex_test::WithBlankFlag(std::string(file.DataBuffer())), categoryNumber));
    }

    Session session;
};

class GxLoadEveryKind : public GxLoad, public testing::WithParamInterface<int> {};

TEST_P(GxLoadEveryKind, BoxFileIsWhatTheConverterMakes) {
    const int mode = GetParam();
    const std::string contacts = Converted("vcard/funambol-v21-01.vcf", "contacts.qdt");
    const std::string schedule = Converted("vcalendar/libical-vcal10-01.vcs", "schedule.qdt");
    const std::string memo = WriteQdt("memo.qdt", "Memo", "Ideas", Sample("memo"));
    const std::string userFile = WriteQdt("user.qdt", "USERFILE", "Tools", Sample("userfile"));
    struct Case {
        std::string file;
        std::string personality;
        int categoryNumber;  // 0: none reaches the converter
        bool refused;
        const char* why;
    } cases[] = {
        {contacts, "gx1", 13, false, "contacts of category MISC.: the catch-all"},
        {contacts, "gx2", 13, false, "contacts into class 2"},
        {schedule, "gx1", 0, false, "a schedule has no category on a GX"},
        {schedule, "gx2", 0, false, "schedule into class 2"},
        {memo, "gx1", 0, false, "a memo has no category on a GX"},
        {memo, "gx2", 0, false, "memo into class 2"},
        {userFile, "gx1", 4, false, "a user file's category created in the first free slot"},
        {userFile, "gx2", 0, true, "class 2 takes no user files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.why) + (mode ? " (infrared)" : " (docking)"));
        LoadRun out = Load(c.file, {c.personality, mode});
        EXPECT_EQ(out.record["violations"].size(), 0u);
        EXPECT_EQ(out.commands.back(), "WSYS RESET");
        if (c.refused) {
            EXPECT_EQ(out.run.exitCode, 1);
            EXPECT_EQ(out.run.errors, std::string(kNotSupported) + "\n");
            EXPECT_TRUE(out.payloads.empty());
            continue;
        }
        EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
        EXPECT_EQ(out.run.errors, std::string(kComplete) + "\n");
        ASSERT_EQ(out.payloads.size(), 1u);
        EXPECT_EQ(out.payloads[0], ExpectedBox(c.file, c.categoryNumber)) << "byte for byte";
        EXPECT_EQ(std::count(out.commands.begin(), out.commands.end(), "WSYS RESET"), 1)
            << "the box file's exchange resets the organizer, nothing after it";
        EXPECT_TRUE(HasLine(out.run.transcript, "repacker status-open"));
        EXPECT_TRUE(FolderEntries(session.TempFolder()).empty()) << "no gx6in, gx6out or folder left";
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, GxLoadEveryKind, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Docking" : "Infrared"; });

TEST_F(GxLoad, CategoryReachesTheConverterAsItsNumber) {
    const std::string section = Sample("contacts");
    struct Case {
        std::string categories;
        std::string category;
        std::string script;
        int number;
        const char* why;
    } cases[] = {
        {"Business,Personal,Family,~,~,~,~,~,~,~,~,~,OTHERS", "Personal", "", 2, "an existing category"},
        {"Business,~Old,~,OTHERS", "Work", "", 2, "created in the free slot 1"},
        {kFullBox, "Hobby", "porter: category ok 5\n", 6, "chosen in the chooser: School"},
        {kFullBox, "Hobby", "porter: category ok MISC.\n", 13, "the catch-all chosen"},
        {kFullBox, "OTHERS", "", 13, "the catch-all named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string qdt = WriteQdt("contacts.qdt", "Contacts", c.category, section);
        LoadRun out = Load(qdt, {"gx1", 0, {"--categories", c.categories}}, c.script);
        EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
        ASSERT_EQ(out.payloads.size(), 1u);
        EXPECT_EQ(out.payloads[0], ExpectedBox(qdt, c.number));
        EXPECT_EQ(out.record["violations"].size(), 0u);
    }
}

}  // namespace

namespace {

TEST_F(GxLoad, ConverterFailureIsOneMessageAndTheOrganizerIsReset) {
    const std::string memo = WriteQdt("memo.qdt", "Memo", "Ideas", Sample("memo"));
    struct Case {
        std::string standIn;
        const char* why;
    } cases[] = {
        {"cp \"$1\" \"$2\"; exit 1", "the converter exits with 1 (its output is not taken)"},
        {"", "no converter beside porter: it cannot be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string porter = PorterWithStandIn(session.Scratch("bin"), c.standIn);
        LoadRun out = Load(memo, {"gx1", 0}, "", porter);
        EXPECT_EQ(out.run.exitCode, 1);
        EXPECT_EQ(out.run.errors, std::string(kConversionError) + "\n");
        EXPECT_TRUE(out.payloads.empty());
        EXPECT_EQ(out.commands.back(), "WSYS RESET");
        EXPECT_EQ(out.record["violations"].size(), 0u);
        EXPECT_TRUE(FolderEntries(session.TempFolder()).empty()) << "no gx6in, gx6out or folder left";
    }
}

// The main job into a GX organizer: download converts the vCard and has porter load it, which
// runs the box converter: three programs, each started by the one before.
TEST_F(GxLoad, FrontEndChainIntoAGxOrganizer) {
    const std::string sample = "vcard/funambol-v21-01.vcf";
    const std::string expected = ExpectedBox(Converted(sample, "contacts.qdt"), 13);
    simkit::SimProcess sim(SimOptions({"gx1", 0}));
    Prepare(sim, 0);
    ProgramRun run = session.Start(Program("download"), {"--load", std::string(SAMPLES_DIR) + "/" + sample});
    LoadRun out = Collect(std::move(run), sim);
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    EXPECT_NE(out.run.errors.find(kComplete), std::string::npos) << out.run.errors;
    ASSERT_EQ(out.payloads.size(), 1u);
    EXPECT_EQ(out.payloads[0], expected);
    EXPECT_TRUE(HasLine(out.run.transcript, "repacker status-open"));
}

// While the stand-in converter runs, the user cancels (Ctrl-C is the progress dialog's Cancel)
// or porter is ended by SIGTERM: the converter goes too, and nothing is left behind.
TEST_F(GxLoad, CancelOrSignalWhileTheConverterRuns) {
    const std::string memo = WriteQdt("memo.qdt", "Memo", "Ideas", Sample("memo"));
    const std::string started = session.Scratch("started");
    ASSERT_TRUE(platform_test::MakeFifo(started));
    const std::string porter = PorterWithStandIn(session.Scratch("bin"), "echo $$ > '" + started + "'\nexec sleep 60");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        pid_t converter = 0;
        LoadRun out;
        {
            simkit::SimProcess sim(SimOptions({"gx1", 0}));
            Prepare(sim, 0);
            std::optional<platform::Process> process = session.Launch(porter, {"--load", memo});
            ASSERT_TRUE(process.has_value());
            converter = static_cast<pid_t>(std::atol(platform_test::ReadFifoLine(started).c_str()));
            ASSERT_GT(converter, 0) << "the converter did not start";
            ASSERT_EQ(::kill(process->Pid(), signal), 0);
            out = Collect(session.Finish(*process), sim);
        }
        EXPECT_TRUE(Ended(converter)) << "the converter was ended with the Load";
        EXPECT_EQ(FolderEntries(session.TempFolder()), std::vector<std::string>{}) << "no gx6in, gx6out or folder left";
        EXPECT_TRUE(out.payloads.empty());
        if (signal == SIGINT) {
            EXPECT_EQ(out.run.exitCode, 1);
            EXPECT_EQ(out.run.errors, "") << "a Cancel is not reported";
            EXPECT_TRUE(HasLine(out.run.transcript, "porter progress-cancel"));
            EXPECT_EQ(out.commands.back(), "WSYS RESET") << "the organizer is reset after the Cancel";
        } else {
            EXPECT_EQ(out.run.exitCode, 128 + SIGTERM);
        }
    }
}

}  // namespace
