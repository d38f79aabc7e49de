// What each program says and the status it ends with when a user gets something wrong or
// the machine is not as expected: the real programs, one ctest case per row.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jex_test/qdt_files.hpp"
#include "platform/serial.hpp"
#include "platform_test/program_session.hpp"
#include "platform_test/support.hpp"

namespace {

using platform_test::ScopedEnv;

// A run that would wait for a person is a failure: it must end by itself long before this.
constexpr auto kRunLimit = std::chrono::seconds(60);

struct Row {
    const char* name;
    const char* program;                             // in the build's program folder
    std::vector<std::string> arguments;              // {dir}, {bin}, {locked}, {held} stand for the fixture's paths
    std::map<std::string, std::string> environment;  // besides no display at all
    int status;
    const char* says;           // a piece of what it printed (either stream), with the same stand-ins
    const char* onceOnly;       // a piece that must be printed exactly once; empty: no such check
    const char* never;          // a piece that must not be printed; empty: no such check
    const char* settings;       // Porter.ini in the run's home; empty: none
    bool unprivileged = false;  // run as an unprivileged user (root opens any device)
    const char* reason;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Porter's form as batch mode prints it: the downloader was started.
constexpr char kPorterStarted[] = "Information to be Loaded";
// Not on the simulated organizer's line, nor one of its records.
constexpr char kWindowlessDisplay[] = "localhost:9797";

const Row kRows[] = {
    // A display the toolkit cannot reach: one line and status 2, never the toolkit's abort.
    {"PorterDesktopWithoutDisplay",
     "porter",
     {"--ui=desktop", "{dir}/memo.qdt"},
     {},
     2,
     "porter: --ui=desktop needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set",
     "",
     "",
     "",
     false,
     "the window toolkit would abort with status 134"},
    {"DownloadDesktopWithoutDisplay",
     "download",
     {"--ui=desktop", "{dir}/card.vcf"},
     {},
     2,
     "download: --ui=desktop needs a display",
     "",
     kPorterStarted,
     "",
     false,
     "nothing is converted or started"},
    {"RepackerDesktopWithoutDisplay",
     "repacker",
     {"--ui=desktop", "{dir}/memo.txt", "{dir}/out.box"},
     {},
     2,
     "repacker: --ui=desktop needs a display",
     "",
     "",
     "",
     false,
     "no box file is begun"},
    {"RvtoolDesktopWithoutDisplay",
     "rvtool",
     {"--ui=desktop", "info"},
     {},
     2,
     "rvtool: --ui=desktop needs a display",
     "",
     "",
     "",
     false,
     "no port is opened"},
    {"DownloadDesktopOnAStaleDisplay",
     "download",
     {"--ui=desktop", "{dir}/card.vcf"},
     {{"DISPLAY", ":9797"}},
     2,
     "DISPLAY=:9797 names none that is there",
     "",
     "",
     "",
     false,
     "a closed X session leaves DISPLAY behind"},
    // A file name that is none is a bad command line.
    {"DownloadEmptyFileName",
     "download",
     {"--ui=batch", ""},
     {},
     2,
     "download: the file name is empty",
     "",
     "GetFullPathName",
     "",
     false,
     "an empty name is no file, not a failure of the system"},
    // A card file without cards says why, and starts nothing.
    {"DownloadEmptyCardFile",
     "download",
     {"--ui=batch", "{dir}/empty.vcf"},
     {},
     1,
     "empty.vcf: nothing to convert: the file is empty",
     "",
     kPorterStarted,
     "",
     false,
     "\"0 contacts converted\" alone does not say why"},
    {"DownloadBinaryCardFile",
     "download",
     {"--ui=batch", "{dir}/binary.vcf"},
     {},
     1,
     "binary.vcf: nothing to convert: the file is not text",
     "",
     kPorterStarted,
     "",
     false,
     "a file of another kind named .vcf"},
    {"DownloadTextWithoutCards",
     "download",
     {"--ui=batch", "-o", "{dir}/out.qdt", "{dir}/notes.vcf"},
     {},
     1,
     "notes.vcf: nothing to convert: no BEGIN:VCARD found",
     "",
     "",
     "",
     false,
     "text, but no card in it"},
    {"DownloadCalendarWithoutEvents",
     "download",
     {"--ui=batch", "-o", "{dir}/out.qdt", "{dir}/notes.vcs"},
     {},
     1,
     "notes.vcs: nothing to convert: no BEGIN:VCALENDAR found",
     "",
     "",
     "",
     false,
     "text, but no calendar in it"},
    // rvtool names the device and gives porter's reason and fix, not the link's code.
    {"RvtoolDevNull",
     "rvtool",
     {"--ui=batch", "--port", "/dev/null", "info"},
     {},
     1,
     "rvtool: /dev/null is not a serial device.",
     "",
     "unexpected reason",
     "",
     false,
     "the link library calls it a failure for an unexpected reason"},
    {"RvtoolFolder",
     "rvtool",
     {"--ui=batch", "--port", "{dir}", "info"},
     {},
     1,
     "rvtool: Cannot open {dir}: ",
     "",
     "unexpected reason",
     "",
     false,
     "a folder is no device"},
    {"RvtoolPortHeldElsewhere",
     "rvtool",
     {"--ui=batch", "--port", "{held}", "info"},
     {},
     1,
     "rvtool: {held} is in use by another program.",
     "",
     "",
     "",
     false,
     "the test holds the port"},
    {"RvtoolPermissionDenied",
     "rvtool",
     {"--ui=batch", "--port", "{locked}", "info"},
     {},
     1,
     "rvtool: Access to {locked} is denied. The device belongs to",
     "",
     "in use or busy",
     "",
     true,
     "the link library calls a refused open \"in use or busy\""},
    // A Load in batch mode says once that its port is missing.
    {"PorterBatchLoadMissingPort",
     "porter",
     {"--ui=batch", "--load", "{dir}/memo.qdt"},
     {},
     1,
     "COM1 is not available",
     "COM1 is not available",
     "",
     "[Commport]\nPort=1\n",
     false,
     "the port probe at start and the Load's own test both said it"},
    // repacker: missing files are a bad command line; an output it cannot write is named.
    {"RepackerNoArguments",
     "repacker",
     {},
     {},
     2,
     "repacker: the qdt-file and the box-file are missing\nUsage: repacker",
     "",
     "",
     "",
     false,
     "it showed a message box and ended with 255"},
    {"RepackerBoxFileMissing",
     "repacker",
     {"{dir}/memo.txt"},
     {},
     2,
     "repacker: the box-file is missing",
     "",
     "",
     "",
     false,
     "it showed a message box and ended with 255"},
    {"RepackerUnwritableOutput",
     "repacker",
     {"--ui=batch", "{dir}/memo.txt", "{dir}/no-folder/out.box"},
     {},
     255,
     "QDTRead: File open error! Cannot write {dir}/no-folder/out.box: No such file or directory",
     "",
     "",
     "",
     false,
     "porter's hand-off reads the status; the words stay, the name and reason follow"},
    // The simulated organizer and its wrapper answer as every program does.
    {"SimulatorVersion",
     "organizer-sim",
     {"--version"},
     {},
     0,
     "organizer-sim ",
     "",
     "",
     "",
     false,
     "it refused the option"},
    {"WrapperVersion",
     "with-organizer",
     {"--version"},
     {},
     0,
     "with-organizer ",
     "",
     "",
     "",
     false,
     "it refused the option"},
    {"WrapperHelp", "with-organizer", {"--help"}, {}, 0, "usage: with-organizer", "", "", "", false, "it ended with 2"},
    // A delete of an id the organizer lacks fails and deletes nothing.
    {"RvtoolDeleteMissingId",
     "with-organizer",
     {"--personality", "rv", "--", "{bin}/rvtool", "--ui=batch", "--yes", "delete", "memos", "999"},
     {},
     1,
     "rvtool: no record 999 among the memos on the organizer; nothing deleted",
     "",
     "",
     "",
     false,
     "it ended with 0 and said nothing"},
    // Without a person: a display is set, and the windows would wait for an OK that never comes.
    {"DownloadToFileWithDisplayNeverWaits",
     "download",
     {"-o", "{dir}/out.qdt", "{dir}/card.vcf"},
     {{"DISPLAY", kWindowlessDisplay}, {"QT_QPA_PLATFORM", "offscreen"}},
     0,
     "Downloader: card.vcf: 1 contact converted",
     "",
     "",
     "",
     false,
     "the summary box waited for OK"},
    {"DownloadLoadWithDisplayNeverWaits",
     "with-organizer",
     {"--personality", "rv", "--", "{bin}/download", "--load", "{dir}/card.vcf"},
     {{"DISPLAY", kWindowlessDisplay}, {"QT_QPA_PLATFORM", "offscreen"}},
     0,
     "Downloader: Download Complete",
     "",
     "",
     "",
     false,
     "the summary box and porter's final message waited for OK"},
};

class Messages : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(held_.Valid() && locked_.Valid());
        ASSERT_TRUE(holder_.Open(held_.DevicePath()));
        ASSERT_EQ(::chmod(locked_.DevicePath().c_str(), 0600), 0);
        const std::string dir = session_.ScratchFolder();
        platform_test::WriteAll(dir + "/empty.vcf", "");
        platform_test::WriteAll(dir + "/binary.vcf", std::string("\x7f"
                                                                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0",
                                                                 18));
        platform_test::WriteAll(dir + "/notes.vcf", "Ann Lee, 555 0101\nBen Ode, 555 0102\n");
        platform_test::WriteAll(dir + "/notes.vcs", "Dentist on Monday\n");
        platform_test::WriteAll(dir + "/card.vcf",
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                                "TEL;TYPE=HOME:555 0101\r\nEND:VCARD\r\n");
        platform_test::WriteAll(dir + "/memo.txt", jex_test::MemoSection(1) + "\x1a");
        jex_test::WriteDataQdt(dir + "/memo.qdt", "MEMO", "Memo", jex_test::MemoSection(1));
    }

    // The row's stand-ins replaced by the fixture's paths.
    std::string Fill(std::string text) const {
        const std::pair<std::string, std::string> names[] = {{"{dir}", session_.ScratchFolder()},
                                                             {"{bin}", platform::ProgramFolder()},
                                                             {"{held}", held_.DevicePath()},
                                                             {"{locked}", locked_.DevicePath()}};
        for (const auto& [name, path] : names)
            for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += path.size())
                text.replace(at, name.size(), path);
        return text;
    }

    platform_test::ProgramSession session_;
    platform::PseudoTerminal held_;
    platform::PseudoTerminal locked_;
    platform::SerialPort holder_;
};

size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++count;
    return count;
}

TEST_P(Messages, SaysWhatWentWrongAndEndsWithItsStatus) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.reason);
    // No display of any kind, unless the row sets one.
    ScopedEnv noX("DISPLAY", std::nullopt), noWayland("WAYLAND_DISPLAY", std::nullopt),
        noPlatform("QT_QPA_PLATFORM", std::nullopt);
    std::vector<std::unique_ptr<ScopedEnv>> rowEnvironment;
    for (const auto& [name, value] : row.environment)
        rowEnvironment.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
    if (*row.settings != '\0') session_.WriteSettings(row.settings);

    std::vector<std::string> argv;
    if (row.unprivileged && ::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is needed to drop root's rights";
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    argv.push_back(platform::ProgramFolder() + "/" + row.program);
    for (const std::string& argument : row.arguments) argv.push_back(Fill(argument));

    const std::string output = session_.Scratch("stdout"), errors = session_.Scratch("stderr");
    std::string why;
    std::optional<platform::Process> process =
        platform::Process::Start(argv, platform::StandardFiles{"/dev/null", output, errors}, &why);
    ASSERT_TRUE(process) << why;
    std::future<void> ended = std::async(std::launch::async, [&process] { process->AwaitEnd(); });
    const bool endedByItself = ended.wait_for(kRunLimit) == std::future_status::ready;
    if (!endedByItself) process->Kill();
    ended.wait();
    const int status = process->Wait();
    const std::string printed = platform_test::ReadAll(output) + platform_test::ReadAll(errors);

    ASSERT_TRUE(endedByItself) << "still waiting after " << kRunLimit.count() << " s:\n" << printed;
    EXPECT_EQ(status, row.status) << printed;
    EXPECT_NE(printed.find(Fill(row.says)), std::string::npos) << printed;
    if (*row.onceOnly != '\0') {
        EXPECT_EQ(Occurrences(printed, row.onceOnly), 1u) << printed;
    }
    if (*row.never != '\0') {
        EXPECT_EQ(printed.find(row.never), std::string::npos) << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Messages, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
