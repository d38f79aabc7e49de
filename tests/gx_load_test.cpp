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
#include <tuple>
#include <vector>

#include "jex_test/box_files.hpp"
#include "jex_test/qdt_files.hpp"
#include "../repacker/tests/sample_sections.hpp"
#include "platform_test/fifo.hpp"
#include "platform_test/time_scale.hpp"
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
        // The organizer waits long for traffic: the converter is a process of its own whose
        // start can take seconds under the sanitizers on a loaded machine, and the link's lapse
        // is not what these tests are about.
        std::vector<std::string> options{"--personality",
                                         organizer.personality,
                                         "--path",
                                         organizer.mode == 1 ? "infrared" : "docking",
                                         "--session-idle-ms",
                                         "60000"};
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
        qdt::CQdtFile file(qdt);
        EXPECT_TRUE(file.Read()) << qdt;
        return platform_test::HexText(
            jex_test::BoxOf(jex_test::WithBlankFlag(std::string(file.DataBuffer())), categoryNumber));
    }

    // The organizer, porter and the converter run on shortened time: the waits keep their
    // proportions.
    platform_test::ScopedTimeScale time;
    Session session;
};

// A file of each kind a GX organizer takes as data, as the user has it.
enum class Source { Contacts, Schedule, Memo, UserFile };

struct BoxCase {
    const char* name;
    Source source;
    const char* personality;
    int categoryNumber;  // 0: none reaches the converter
    bool refused;
    const char* why;
};

void PrintTo(const BoxCase& row, std::ostream* out) {
    *out << row.name;
}

class GxLoadEveryKind : public GxLoad, public testing::WithParamInterface<std::tuple<BoxCase, int>> {
protected:
    std::string File(Source source) {
        switch (source) {
            case Source::Contacts:
                return Converted("vcard/funambol-v21-01.vcf", "contacts.qdt");
            case Source::Schedule:
                return Converted("vcalendar/libical-vcal10-01.vcs", "schedule.qdt");
            case Source::Memo:
                return WriteQdt("memo.qdt", "Memo", "Ideas", Sample("memo"));
            case Source::UserFile:
                break;
        }
        return WriteQdt("user.qdt", "USERFILE", "Tools", Sample("userfile"));
    }
};

TEST_P(GxLoadEveryKind, BoxFileIsWhatTheConverterMakes) {
    const auto& [c, mode] = GetParam();
    SCOPED_TRACE(c.why);
    const std::string file = File(c.source);
    LoadRun out = Load(file, {c.personality, mode});
    EXPECT_EQ(out.record["violations"].size(), 0u);
    EXPECT_EQ(out.commands.back(), "WSYS RESET");
    if (c.refused) {
        EXPECT_EQ(out.run.exitCode, 1);
        EXPECT_EQ(out.run.errors, std::string(kNotSupported) + "\n");
        EXPECT_TRUE(out.payloads.empty());
        return;
    }
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    EXPECT_EQ(out.run.errors, std::string(kComplete) + "\n");
    ASSERT_EQ(out.payloads.size(), 1u);
    EXPECT_EQ(out.payloads[0], ExpectedBox(file, c.categoryNumber)) << "byte for byte";
    EXPECT_EQ(std::count(out.commands.begin(), out.commands.end(), "WSYS RESET"), 1)
        << "the box file's exchange resets the organizer, nothing after it";
    EXPECT_TRUE(HasLine(out.run.transcript, "repacker status-open"));
    EXPECT_TRUE(FolderEntries(session.TempFolder()).empty()) << "no gx6in, gx6out or folder left";
}

const BoxCase kBoxCases[] = {
    {"ContactsGx1", Source::Contacts, "gx1", 13, false, "contacts of category MISC.: the catch-all"},
    {"ContactsGx2", Source::Contacts, "gx2", 13, false, "contacts into class 2"},
    {"ScheduleGx1", Source::Schedule, "gx1", 0, false, "a schedule has no category on a GX"},
    {"ScheduleGx2", Source::Schedule, "gx2", 0, false, "schedule into class 2"},
    {"MemoGx1", Source::Memo, "gx1", 0, false, "a memo has no category on a GX"},
    {"MemoGx2", Source::Memo, "gx2", 0, false, "memo into class 2"},
    {"UserFileGx1", Source::UserFile, "gx1", 4, false, "a user file's category created in the first free slot"},
    {"UserFileGx2", Source::UserFile, "gx2", 0, true, "class 2 takes no user files"},
};

INSTANTIATE_TEST_SUITE_P(BothPaths, GxLoadEveryKind,
                         testing::Combine(testing::ValuesIn(kBoxCases), testing::Values(0, 1)),
                         [](const testing::TestParamInfo<std::tuple<BoxCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 0 ? "Docking" : "Infrared");
                         });

struct CategoryCase {
    const char* name;
    std::string categories;
    std::string category;
    std::string script;
    int number;
    const char* why;
};

void PrintTo(const CategoryCase& row, std::ostream* out) {
    *out << row.name;
}

class GxLoadCategory : public GxLoad, public testing::WithParamInterface<CategoryCase> {};

TEST_P(GxLoadCategory, ReachesTheConverterAsItsNumber) {
    const CategoryCase& c = GetParam();
    SCOPED_TRACE(c.why);
    const std::string qdt = WriteQdt("contacts.qdt", "Contacts", c.category, Sample("contacts"));
    LoadRun out = Load(qdt, {"gx1", 0, {"--categories", c.categories}}, c.script);
    EXPECT_EQ(out.run.exitCode, 0) << out.run.errors;
    ASSERT_EQ(out.payloads.size(), 1u);
    EXPECT_EQ(out.payloads[0], ExpectedBox(qdt, c.number));
    EXPECT_EQ(out.record["violations"].size(), 0u);
}

const CategoryCase kCategoryCases[] = {
    {"Existing", "Business,Personal,Family,~,~,~,~,~,~,~,~,~,OTHERS", "Personal", "", 2, "an existing category"},
    {"CreatedInAFreeSlot", "Business,~Old,~,OTHERS", "Work", "", 2, "created in the free slot 1"},
    {"Chosen", kFullBox, "Hobby", "porter: category ok 5\n", 6, "chosen in the chooser: School"},
    {"CatchAllChosen", kFullBox, "Hobby", "porter: category ok MISC.\n", 13, "the catch-all chosen"},
    {"CatchAllNamed", kFullBox, "OTHERS", "", 13, "the catch-all named"},
};

INSTANTIATE_TEST_SUITE_P(Categories, GxLoadCategory, testing::ValuesIn(kCategoryCases),
                         [](const testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct ConverterFailure {
    const char* name;
    std::string standIn;  // the converter's script; empty: none beside porter
    const char* why;
};

void PrintTo(const ConverterFailure& row, std::ostream* out) {
    *out << row.name;
}

class GxLoadConverterFailure : public GxLoad, public testing::WithParamInterface<ConverterFailure> {};

TEST_P(GxLoadConverterFailure, IsOneMessageAndTheOrganizerIsReset) {
    const ConverterFailure& c = GetParam();
    SCOPED_TRACE(c.why);
    const std::string memo = WriteQdt("memo.qdt", "Memo", "Ideas", Sample("memo"));
    const std::string porter = PorterWithStandIn(session.Scratch("bin"), c.standIn);
    LoadRun out = Load(memo, {"gx1", 0}, "", porter);
    EXPECT_EQ(out.run.exitCode, 1);
    EXPECT_EQ(out.run.errors, std::string(kConversionError) + "\n");
    EXPECT_TRUE(out.payloads.empty());
    EXPECT_EQ(out.commands.back(), "WSYS RESET");
    EXPECT_EQ(out.record["violations"].size(), 0u);
    EXPECT_TRUE(FolderEntries(session.TempFolder()).empty()) << "no gx6in, gx6out or folder left";
}

const ConverterFailure kConverterFailures[] = {
    {"ExitsWithOne", "cp \"$1\" \"$2\"; exit 1", "the converter exits with 1 (its output is not taken)"},
    {"Missing", "", "no converter beside porter: it cannot be started"},
};

INSTANTIATE_TEST_SUITE_P(Converter, GxLoadConverterFailure, testing::ValuesIn(kConverterFailures),
                         [](const testing::TestParamInfo<ConverterFailure>& info) {
                             return std::string(info.param.name);
                         });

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
class GxLoadInterrupted : public GxLoad, public testing::WithParamInterface<int> {};

TEST_P(GxLoadInterrupted, WhileTheConverterRuns) {
    const int signal = GetParam();
    const std::string memo = WriteQdt("memo.qdt", "Memo", "Ideas", Sample("memo"));
    const std::string started = session.Scratch("started");
    ASSERT_TRUE(platform_test::MakeFifo(started));
    const std::string porter = PorterWithStandIn(session.Scratch("bin"), "echo $$ > '" + started + "'\nexec sleep 60");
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

INSTANTIATE_TEST_SUITE_P(CancelOrSignal, GxLoadInterrupted, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "CtrlCIsCancel" : "Sigterm");
                         });

}  // namespace
