/*
 * Tests the dialogs against a scripted shell instead of real windows. A ShellFixture can take a
 * script of answers, one per line such as "options cancel" or "category ok 2", which the dialogs'
 * DoModal calls use up in order. It records a transcript of what the dialogs and message boxes
 * showed, which the tests compare whole or search for pieces. Progress dialogs are driven directly
 * through Create, SetStatus, Step and Destroy. Options dialogs are also checked one step at a
 * time: BuildDialog makes the template, and Apply reads a back-end result against that same
 * template.
 */
#include "dialogs/category_dlg.hpp"
#include "dialogs/options_dlg.hpp"
#include "dialogs/progress_dlg.hpp"
#include "shell_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Keeps what follows the first space of each line, dropping the leading word: "x form-enabled
// value=no" becomes "form-enabled value=no". A line with no space keeps its whole text, because
// find gives npos and npos + 1 wraps to 0.
std::vector<std::string> WithoutProgram(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const std::string& line : lines) result.push_back(line.substr(line.find(' ') + 1));
    return result;
}

// The step value is read as a position out of the total, and the percentage is cut down to a whole
// number. A transcript line is written only when that whole number changes, as the expected list
// at the end shows.
TEST(ProgressDlgTest, BarMovesOnlyWhenTheIntegerPercentageChanges) {
    porter_test::ShellFixture shell;
    shell.OpenMainForm();
    porter::CProgressDlg dialog(shell.Ui());
    dialog.Create("Downloader", shell.Ui().MainWindow());
    // While the dialog exists it owns message boxes. Destroy hands ownership back to the main
    // window, as checked at the end.
    EXPECT_EQ(shell.Ui().MessageOwner(), dialog.Id());

    dialog.SetStatus(porter::CProgressDlg::kBar, porter::kIdsDownload, 0);
    // A zero total is raised to 1, so the division always has a divisor: Step(1) then gives 1 *
    // 100 / 1 = 100.
    EXPECT_EQ(dialog.Total(), 1u);  // 0 counts as 1
    dialog.Step(1);
    EXPECT_EQ(dialog.LastPosition(), 100);

    dialog.SetTotal(1000);
    // Positions 5, 5 and 6 out of 1000 all give 0 percent. The expected transcript has no line for
    // them between 100 and 99.
    for (uint32_t value : {5u, 5u, 6u}) dialog.Step(value);
    EXPECT_EQ(dialog.LastPosition(), 0);
    dialog.Step(999);
    // 999 * 100 / 1000 = 99.9, which becomes 99.
    EXPECT_EQ(dialog.LastPosition(), 99);  // truncated, not rounded

    // In byte-count mode a step writes a detail line instead of a percentage: Step(12) becomes "12
    // KBytes received !".
    dialog.SetStatus(porter::CProgressDlg::kByteCount, porter::kIdsReceiveCategory);
    dialog.Step(12);
    dialog.SetStatus(porter::CProgressDlg::kStatusOnly, porter::kIdsReset);
    dialog.Step(50);  // nothing in status mode
    dialog.Destroy();
    // Destroy enables the form again before the close line, in the order the expected transcript
    // lists them.
    EXPECT_EQ(shell.Ui().MessageOwner(), shell.Ui().MainWindow());

    std::vector<std::string> expected{
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma) one transcript line, split for width
        "form-show title=\"Main\" load=\"&Load\" exit=\"E&xit\" options=\"&Options...\" "
        "snapshots=\"S&napshots...\" undo=\"&Undo last Load...\"",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma) one transcript line, split for width
        "form-controls control-1009=\"&Load\" control-1010=\"E&xit\" control-1031=\"&Options...\" "
        "row-4=\"Information to be Loaded\" row-7=\"Destination\" row-10=\"Category\" row-13=\"Description\" "
        "row-15=\"Organizer Memory Required (KB)\" control-1054=\"S&napshots...\" "
        "control-1055=\"&Undo last Load...\"",
        "form-enabled value=no",
        "progress-open title=\"Downloader\" bar=yes owner=main",
        "progress-status text=\"DOWNLOAD\"",
        "progress-percent value=0",
        "progress-percent value=100",
        "progress-percent value=99",
        "progress-status text=\"RECEIVE CATEGORY\"",
        "progress-detail text=\"12 KBytes received !\"",
        "progress-status text=\"RESET\"",
        "form-enabled value=yes",
        "progress-close",
    };
    EXPECT_EQ(WithoutProgram(shell.Transcript()), expected);
}

// The script answers with cancel after one call. The first Cancelled() reads false and later ones
// read true, and the flag stays set until ResetCancel clears it.
TEST(ProgressDlgTest, CancelStaysUntilReset) {
    porter_test::ShellFixture shell("progress cancel after=1\n");
    porter::CProgressDlg dialog(shell.Ui());
    dialog.Create("Downloader", nullptr);
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_TRUE(dialog.Cancelled());  // the dialog stays open and the flag set
    dialog.ResetCancel();
    EXPECT_FALSE(dialog.Cancelled());
}

// The stderr lines show the caption each message got. With no caption the main window's title is
// used, and an explicit caption wins. An owner id gives that owner's title. Report uses
// "Downloader" with the open progress dialog as owner.
TEST(MessageBoxTest, RoutinesUseCaptionOwnerAndIconRules) {
    porter_test::ShellFixture shell;
    shell.OpenMainForm();
    porter::CPorterUi& ui = shell.Ui();
    testing::internal::CaptureStderr();
    ui.MessageText("plain", ui::Icon::Exclamation);  // no caption: the main window's title
    ui.MessageStringWith(porter::kIdsPortNotAvailable, "COM4", ui::Icon::Exclamation, nullptr, std::string("Cap"));
    {
        porter::CProgressDlg dialog(ui);
        dialog.Create("Progress title", ui.MainWindow());
        ui.MessageString(porter::kIdsComPortError, ui::Icon::Exclamation, dialog.Id());  // the owner's title
        ui.Report(porter::kIdsDownloadComplete, ui::Icon::Information);
    }
    ui.Report(porter::kIdsSpecifyQdt, ui::Icon::Stop);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              "Main: plain\n"
              "Cap: COM4 is not available !\n"
              "Progress title: COM port error\n"
              "Downloader: Download Complete ! The Data is now loaded into your Organizer !\n"
              "Downloader: Please specify a QDT file !\n");
    std::string transcript;
    for (const std::string& line : shell.Transcript()) transcript += line + "\n";
    // Pieces are searched rather than whole lines, so the other fields on a transcript line do not
    // matter here.
    for (const char* piece : {"text=\"plain\" icon=exclamation buttons=ok owner=main",
                              "text=\"COM port error\" icon=exclamation buttons=ok owner=progress",
                              "icon=information buttons=ok owner=progress",
                              "text=\"Please specify a QDT file !\" icon=stop buttons=ok owner=main"})
        EXPECT_NE(transcript.find(piece), std::string::npos) << piece;
}

// A missing id records a failure and returns a static default control. The caller's further checks
// then read its defaults instead of dereferencing a null pointer.
const ui::DialogControl& Control(const ui::DialogTemplate& dialog, uint32_t id) {
    const ui::DialogControl* control = dialog.Find(id);
    EXPECT_NE(control, nullptr) << id;
    static const ui::DialogControl none;
    return control != nullptr ? *control : none;
}

// A port number n is listed as "COMn+1" from available[n]: indices 1, 3 and 8 give COM2, COM4 and
// COM9. The path and tel lists are selected straight from mode and tel.
TEST(OptionsDlgTest, DialogListsAvailablePortsAndSelectsTheCurrentOne) {
    porter_test::ShellFixture shell;
    std::array<bool, porter::kPortCount> available{};
    available[1] = available[3] = available[8] = true;  // COM2, COM4, COM9
    porter::COptionsDlg dialog(shell.Ui(), available, true);
    struct Case {
        int port;
        int mode;
        int tel;
        int portSelected;
        int pathSelected;
    } cases[] = {
        {4, 1, 2, 1, 1},
        {3, 0, 0, 0, 0},  // not listed: the first entry
        {-1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ui::DialogTemplate shown = dialog.BuildDialog({c.port, c.mode, c.tel}, nullptr);
        EXPECT_EQ(shown.caption, "Options");
        const ui::DialogControl& port = Control(shown, porter::kIdcPortList);
        EXPECT_EQ(port.entries, (std::vector<std::string>{"COM2", "COM4", "COM9"}));
        EXPECT_EQ(port.selected, c.portSelected) << c.port;
        EXPECT_EQ(Control(shown, porter::kIdcPathList).entries,
                  (std::vector<std::string>{"Docking Station", "Infrared (IrDA)"}));
        EXPECT_EQ(Control(shown, porter::kIdcPathList).selected, c.pathSelected);
        EXPECT_EQ(Control(shown, porter::kIdcTelList).entries, (std::vector<std::string>{"TEL1", "TEL2", "TEL3"}));
        EXPECT_EQ(Control(shown, porter::kIdcTelList).selected, c.tel);
    }
    // Without infrared the path list and its label are still in the template but are marked not
    // visible.
    porter::COptionsDlg hidden(shell.Ui(), available, false);
    ui::DialogTemplate withoutPath = hidden.BuildDialog({4, 1, 0}, nullptr);
    EXPECT_FALSE(Control(withoutPath, porter::kIdcPathList).visible);
    EXPECT_FALSE(Control(withoutPath, porter::kIdcPathLabel).visible);  // its label goes with it
}

// A result as a back-end gives it: OK with these selections.
ui::DialogResult OkResult(int port, bool portChanged, int path, int tel) {
    // Back-ends report each list's selected index. Only a list the user touched goes into
    // changedByUser, which is what Apply checks before it takes a new port.
    ui::DialogResult result;
    result.button = ui::kIdOk;
    result.selected = {{porter::kIdcPortList, port}, {porter::kIdcPathList, path}, {porter::kIdcTelList, tel}};
    if (portChanged) result.changedByUser.insert(porter::kIdcPortList);
    return result;
}

// Only COM2 and COM4 are listed. A port is read from the entry's name only if the port list was
// changed; otherwise the current port stays, even one not listed. Path and tel are always taken.
TEST(OptionsDlgTest, OkTakesThePortOnlyWhenTheUserChangedIt) {
    porter_test::ShellFixture shell;
    std::array<bool, porter::kPortCount> available{};
    available[1] = available[3] = true;
    struct Case {
        bool infrared;
        porter::PortOptions current;
        ui::DialogResult result;
        porter::PortOptions expected;
    } cases[] = {
        // Current port 7 is not listed; the first entry shows, but unchanged it is not taken.
        {true, {7, 0, 0}, OkResult(0, false, 1, 2), {7, 1, 2}},
        {true, {7, 0, 0}, OkResult(1, true, 0, 0), {4, 0, 0}},
        {true, {2, 0, 0}, OkResult(0, true, 1, 1), {2, 1, 1}},  // changed back to the same port
        // Without infrared on offer the mode becomes 0 whatever it was.
        {false, {2, 1, 0}, OkResult(0, false, 1, 0), {2, 0, 0}},
    };
    for (const Case& c : cases) {
        porter::COptionsDlg dialog(shell.Ui(), available, c.infrared);
        ui::DialogTemplate shown = dialog.BuildDialog(c.current, nullptr);
        porter::PortOptions result = dialog.Apply(c.current, shown, c.result);
        EXPECT_EQ(result.port, c.expected.port);
        EXPECT_EQ(result.mode, c.expected.mode);
        EXPECT_EQ(result.telIndex, c.expected.telIndex);
    }
}

// The template's entries are replaced after it is built, so Apply reads the port name from the
// template it is given. "COM12" gives 12. "Port5" leaves "t5", which is not a number, and gives 0.
// "AB" is shorter than three characters and gives 0.
TEST(OptionsDlgTest, PortNumberIsTheTextAfterItsFirstThreeCharacters) {
    porter_test::ShellFixture shell;
    porter::COptionsDlg dialog(shell.Ui(), {}, true);
    ui::DialogTemplate shown = dialog.BuildDialog({1, 0, 0}, nullptr);
    shown.Find(porter::kIdcPortList)->entries = {"COM12", "Port5", "AB"};
    struct Case {
        int entry;
        int port;
    } cases[] = {{0, 12}, {1, 0}, {2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(dialog.Apply({1, 0, 0}, shown, OkResult(c.entry, true, 0, 0)).port, c.port) << c.entry;
}

TEST(OptionsDlgTest, CancelChangesNothing) {
    // The first DoModal is cancelled and leaves options alone. The second picks entry 1 of COM1
    // and COM3, giving port 3, with path 1 and tel 2.
    porter_test::ShellFixture shell("options cancel\noptions ok port=1 path=1 tel=2\n");
    std::array<bool, porter::kPortCount> available{};
    available[0] = available[2] = true;
    porter::COptionsDlg dialog(shell.Ui(), available, true);
    porter::PortOptions options{1, 0, 0};
    EXPECT_FALSE(dialog.DoModal(options, nullptr));
    EXPECT_EQ(options.port, 1);
    EXPECT_TRUE(dialog.DoModal(options, nullptr));
    EXPECT_EQ(options.port, 3);
    EXPECT_EQ(options.mode, 1);
    EXPECT_EQ(options.telIndex, 2);
}

// "&Doctor..." checks the port chosen so far, shows the report, and returns to the dialog with
// that choice still made; OK then keeps it.
TEST(OptionsDlgTest, DoctorButtonReportsOnTheChosenPortAndReturnsToTheDialog) {
    // The doctor step names COM3, which reaches the callback as 3. The plain "ok" that follows
    // changes nothing, so COM3 is what OK returns.
    porter_test::ShellFixture shell("options doctor port=COM3\noptions ok\n");
    std::array<bool, porter::kPortCount> available{};
    available[0] = available[2] = true;
    porter::COptionsDlg dialog(shell.Ui(), available, true);
    std::vector<int> asked;
    dialog.SetDoctor([&](int port) {
        asked.push_back(port);
        return std::string("Result: no organizer answered.\n");
    });
    porter::PortOptions options{1, 0, 0};
    EXPECT_TRUE(dialog.DoModal(options, nullptr));
    EXPECT_EQ(asked, std::vector<int>{3});
    EXPECT_EQ(options.port, 3);
    bool shown = false;
    // The report text must appear in some transcript line, as a message box shown between the two
    // steps.
    for (const std::string& line : shell.Transcript())
        shown = shown || line.find("Result: no organizer answered.") != std::string::npos;
    EXPECT_TRUE(shown) << "the report in a message box";
}

TEST(CategoryDlgTest, ShowsTheNamesAndReturnsTheChoice) {
    porter_test::ShellFixture shell("category ok 2\ncategory cancel\n");
    porter::CCategoryDlg dialog(shell.Ui());
    dialog.destination = " ADDRESS";
    dialog.category = " Work";
    dialog.names = {"Business", "Home", "MISC."};
    // An out-of-range preselection is shown as -1, with nothing selected, instead of being
    // clamped.
    dialog.selected = 12;  // preselected entry that the box does not have
    ui::DialogTemplate shown = dialog.BuildDialog(nullptr);
    EXPECT_EQ(shown.caption, "Downloader");
    std::vector<std::string> texts;
    for (const ui::DialogControl& control : shown.controls) texts.push_back(control.text);
    for (const char* text : {"All categories for this application are currently in use.",
                             "Please select an existing category.", "Destination", "Category", " ADDRESS", " Work"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    EXPECT_EQ(Control(shown, porter::kIdcCategoryList).entries, dialog.names);
    EXPECT_EQ(Control(shown, porter::kIdcCategoryList).selected, -1);
    EXPECT_TRUE(dialog.DoModal(nullptr));
    EXPECT_EQ(dialog.selected, 2);
    // Cancel returns false and leaves selected at the 2 chosen before.
    EXPECT_FALSE(dialog.DoModal(nullptr));
    EXPECT_EQ(dialog.selected, 2);
}

}  // namespace
