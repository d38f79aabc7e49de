/*
 * Runs the batch back-end end to end through CreateUi, with the script and transcript files named
 * by the environment variables. It covers message boxes, window owners, scripted progress cancels,
 * dialog answers by control name, main-form commands and status windows. Each test then compares
 * the transcript lines, which start with the test program's name, ui_tests. The ChooseBackend
 * tests cover option removal, display detection and the message given when no desktop can start.
 */
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

#include "sample_dialogs.hpp"

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

#include <csignal>
#include <set>
#include <gtest/gtest.h>
#include <unistd.h>

using platform_test::ReadLines;
using platform_test::ScopedEnv;

namespace {

// A batch back-end made the documented way: script and transcript named by the variables.
class BatchUiTest : public ::testing::Test {
protected:
    // The script must be written before CreateUi, which reads the file only once at creation.
    // Changing the file afterwards does not reach this ui.
    std::unique_ptr<ui::Ui> Create(const std::string& script) {
        platform_test::WriteAll(scriptPath, script);
        return ui::CreateUi(ui::Backend::Batch);
    }
    std::vector<std::string> Transcript() const { return ReadLines(transcriptPath); }

    // Member order matters: the folder is built first, then the paths taken from it, then the
    // variables set from those paths. Reordering them would hand uninitialised strings to FilePath
    // or ScopedEnv.
    platform::PrivateTempFolder folder;
    std::string scriptPath = folder.FilePath("script");
    std::string transcriptPath = folder.FilePath("transcript");
    ScopedEnv scriptVar{ui::kScriptVariable, scriptPath};
    ScopedEnv transcriptVar{ui::kTranscriptVariable, transcriptPath};
};

TEST_F(BatchUiTest, MessageBoxesGoToStandardErrorAndTheTranscript) {
    // Three message answers are meant for this program. The "other:" line is never taken, so the
    // fourth box finds the script used up.
    auto ui = Create("message no\nmessage yes\nmessage cancel\nother: message no\n");
    struct Case {
        ui::MessageBoxRequest request;
        ui::Answer answer;
        std::string errorLine;
        std::string transcriptLine;
    } cases[] = {
        {{"Downloader", "Download Complete !\nThe Data is now loaded into your Organizer !", ui::Icon::Information,
          ui::Buttons::Ok, nullptr},
         ui::Answer::Ok,  // "no" does not fit an OK box: OK, and the script error is reported
         "Downloader: Download Complete ! The Data is now loaded into your Organizer !",
         "ui_tests message caption=\"Downloader\" text=\"Download Complete !\\nThe Data is now loaded "
         "into your Organizer !\" icon=information buttons=ok owner=none answer=ok"},
        {{"Question", "Go on?", ui::Icon::Question, ui::Buttons::YesNo, nullptr},
         ui::Answer::Yes,
         "Question: Go on?",
         "ui_tests message caption=\"Question\" text=\"Go on?\" icon=question buttons=yes-no owner=none answer=yes"},
        {{"Error!", "Usage : repacker qdt-file box-file [CTGNo]", ui::Icon::Stop, ui::Buttons::OkCancel, nullptr},
         ui::Answer::Cancel,
         "Error!: Usage : repacker qdt-file box-file [CTGNo]",
         "ui_tests message caption=\"Error!\" text=\"Usage : repacker qdt-file box-file [CTGNo]\" icon=stop "
         "buttons=ok-cancel owner=none answer=cancel"},
        // The script is used up (the line for another program never counts): the default.
        {{"Downloader", "Really?\r\nSure?", ui::Icon::Exclamation, ui::Buttons::YesNoCancel, nullptr},
         ui::Answer::Yes,
         "Downloader: Really? Sure?",
         "ui_tests message caption=\"Downloader\" text=\"Really?\\r\\nSure?\" icon=exclamation "
         "buttons=yes-no-cancel owner=none answer=yes"},
    };
    std::vector<std::string> expectedErrors;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ui->ShowMessage(c.request), c.answer) << c.request.text;
        std::string errors = testing::internal::GetCapturedStderr();
        // Standard error carries "caption: text" on one line, with line breaks joined by blanks,
        // plus any script error.
        EXPECT_NE(errors.find(c.errorLine + "\n"), std::string::npos) << errors;
        expectedErrors.push_back(errors);
    }
    EXPECT_NE(expectedErrors[0].find("ui script: line 1: the message box has no such button"), std::string::npos);
    std::vector<std::string> transcript = Transcript();
    // Each message box writes exactly one transcript line. Its text keeps the line breaks as \n or
    // \r\n escapes.
    ASSERT_EQ(transcript.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(transcript[i], cases[i].transcriptLine);
}

// Owners are written by kind (main, progress, status) when they are windows of this ui. A pointer
// to anything else is written as window, and nullptr as none.
TEST_F(BatchUiTest, OwnersAreNamedAfterTheWindowsOfTheBackend) {
    auto ui = Create("");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto form = ui->OpenMainForm(ui_test::Form({}));
    // The address of a local int is not a window of the back-end, so it must come out as
    // owner=window.
    int stranger = 0;
    ui->ShowMessage({"C", "main", ui::Icon::Exclamation, ui::Buttons::Ok, form->Id()});
    {
        // The progress window closes at the end of this block, so its Id is used only inside it.
        auto progress = ui->OpenProgress({"Downloader", true, form->Id()});
        ui->ShowMessage({"C", "progress", ui::Icon::Exclamation, ui::Buttons::Ok, progress->Id()});
    }
    auto status = ui->OpenStatusWindow("Convert Box", "Now Converting...");
    ui->ShowMessage({"C", "status", ui::Icon::Exclamation, ui::Buttons::Ok, status->Id()});
    ui->ShowMessage({"C", "other", ui::Icon::Exclamation, ui::Buttons::Ok, &stranger});
    // Captured output is thrown away; only the transcript is checked.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    std::string all;
    for (const std::string& line : Transcript()) all += line + "\n";
    for (const char* expected : {"text=\"main\" icon=exclamation buttons=ok owner=main",
                                 "progress-open title=\"Downloader\" bar=yes owner=main",
                                 "text=\"progress\" icon=exclamation buttons=ok owner=progress",
                                 "status-open title=\"Convert Box\" text=\"Now Converting...\"",
                                 "text=\"status\" icon=exclamation buttons=ok owner=status",
                                 "text=\"other\" icon=exclamation buttons=ok owner=window"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

TEST_F(BatchUiTest, ProgressCancelFromTheScript) {
    // after=2 lets two pumps pass and presses Cancel on the third. at=50 presses it when the
    // percent reaches 50. A bare cancel presses it on the first pump. The fourth progress finds no
    // answer and is never cancelled.
    auto ui = Create("progress cancel after=2\nprogress cancel at=50\nprogress cancel\n");
    {
        auto progress = ui->OpenProgress({"Downloader", true, nullptr});
        progress->SetStatus("DOWNLOAD");
        for (int pump = 1; pump <= 2; ++pump) {
            ui->PumpMessages();
            EXPECT_FALSE(progress->CancelPressed()) << pump;
        }
        ui->PumpMessages();
        EXPECT_TRUE(progress->CancelPressed());
        // After ClearCancel, further pumps do not press Cancel again for the same answer.
        progress->ClearCancel();
        ui->PumpMessages();
        EXPECT_FALSE(progress->CancelPressed());  // a scripted Cancel is pressed once
    }
    {
        auto progress = ui->OpenProgress({"Downloader", true, nullptr});
        progress->SetPercent(49);
        EXPECT_FALSE(progress->CancelPressed());
        // Setting the percent alone triggers at=50, with no PumpMessages call needed.
        progress->SetPercent(50);
        EXPECT_TRUE(progress->CancelPressed());
    }
    {
        auto progress = ui->OpenProgress({"Downloader", false, nullptr});
        progress->SetDetail("3 KBytes received !");
        ui->PumpMessages();
        EXPECT_TRUE(progress->CancelPressed());
    }
    {
        auto progress = ui->OpenProgress({"Downloader", false, nullptr});  // script used up
        for (int pump = 0; pump < 5; ++pump) ui->PumpMessages();
        EXPECT_FALSE(progress->CancelPressed());
    }
    // progress-cancel is written when a scripted Cancel fires, and progress-close when each
    // progress leaves its block. SetPercent logs both 49 and 50 before the cancel.
    std::vector<std::string> expected{
        "ui_tests progress-open title=\"Downloader\" bar=yes owner=none",
        "ui_tests progress-status text=\"DOWNLOAD\"",
        "ui_tests progress-cancel",
        "ui_tests progress-close",
        "ui_tests progress-open title=\"Downloader\" bar=yes owner=none",
        "ui_tests progress-percent value=49",
        "ui_tests progress-percent value=50",
        "ui_tests progress-cancel",
        "ui_tests progress-close",
        "ui_tests progress-open title=\"Downloader\" bar=no owner=none",
        "ui_tests progress-detail text=\"3 KBytes received !\"",
        "ui_tests progress-cancel",
        "ui_tests progress-close",
        "ui_tests progress-open title=\"Downloader\" bar=no owner=none",
        "ui_tests progress-close",
    };
    EXPECT_EQ(Transcript(), expected);
}

TEST_F(BatchUiTest, InterruptCancelsAnOpenProgressInsteadOfEndingTheProgram) {
    auto ui = Create("");
    struct sigaction before {};
    // The handler in place before any progress opens, compared below after the progress is gone.
    sigaction(SIGINT, nullptr, &before);
    {
        auto progress = ui->OpenProgress({"Downloader", true, nullptr});
        ASSERT_EQ(raise(SIGINT), 0);  // the test would end here without the guard
        // The interrupt shows up as Cancel only once the loop is pumped.
        ui->PumpMessages();
        EXPECT_TRUE(progress->CancelPressed());
    }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);  // restored once no progress is open
}

TEST_F(BatchUiTest, DialogAnswersFromTheScriptByControlName) {
    auto ui = Create(
        "options ok port=COM4 path=0 tel=TEL3\n"
        "options cancel\n"
        "options ok path=\"Docking Station\"\n"
        "options ok tel=2 modem=1\n"
        "options maybe\n");
    testing::internal::CaptureStderr();
    ui::DialogTemplate options = ui_test::OptionsDialog(true);
    ui::DialogResult result = ui->RunDialog(options);
    EXPECT_EQ(result.button, ui::kIdOk);
    // COM4 is entry 2 of COM1|COM3|COM4. It differs from the preselected 0, so it is also marked
    // as changed by the user.
    EXPECT_EQ(result.Selected(1017), 2);
    EXPECT_TRUE(result.ChangedByUser(1017));
    EXPECT_EQ(result.Selected(1012), 0);
    EXPECT_EQ(result.Selected(1039), 2);

    EXPECT_TRUE(ui->RunDialog(options).Cancelled(options));

    result = ui->RunDialog(ui_test::OptionsDialog(false));  // path is hidden: the answer is refused
    EXPECT_EQ(result.button, ui::kIdOk);
    // The refused path answer leaves that list at its opening selection, 1. No port is given, so
    // nothing is marked changed.
    EXPECT_EQ(result.Selected(1012), 1);
    EXPECT_FALSE(result.ChangedByUser(1017));

    result = ui->RunDialog(options);  // a list the dialog lacks is reported, the rest taken
    // tel=2 is still applied even though modem is reported.
    EXPECT_EQ(result.Selected(1017), 0);
    EXPECT_FALSE(result.ChangedByUser(1017));
    EXPECT_EQ(result.Selected(1039), 2);

    result = ui->RunDialog(options);  // no such button: the default one, nothing changed
    EXPECT_EQ(result.button, ui::kIdOk);
    result = ui->RunDialog(options);  // no more answers: the same
    EXPECT_EQ(result.button, ui::kIdOk);
    // With no usable answer every list keeps its opening selection, just as OK would return it.
    EXPECT_EQ(result.Selected(1017), 0);
    EXPECT_EQ(result.Selected(1012), 1);
    EXPECT_EQ(result.Selected(1039), 0);
    std::string errors = testing::internal::GetCapturedStderr();
    for (const char* expected :
         {"ui script: line 3: the path list is hidden", "ui script: line 4: the options dialog has no list modem",
          "ui script: line 5: a options answer starts with one of its buttons: ok, cancel"})
        EXPECT_NE(errors.find(expected), std::string::npos) << errors;

    std::vector<std::string> transcript = Transcript();
    // Each dialog run writes three lines (open, controls, answer), so the first three runs give at
    // least nine.
    ASSERT_GE(transcript.size(), 9u);
    EXPECT_EQ(transcript[0],
              "ui_tests options-open caption=\"Options\" port=\"COM1|COM3|COM4\" port-selected=0 "
              "path=\"Docking Station|Infrared (IrDA)\" path-selected=1 tel=\"TEL1|TEL2|TEL3\" "
              "tel-selected=0 owner=none");
    // Every text the dialog shows, named or not; hidden ones are left out.
    EXPECT_EQ(transcript[1],
              "ui_tests options-controls control-1=\"OK\" control-2=\"Cancel\" row-2=\"Setup Communications\" "
              "row-3=\"COM Port :\" control-1035=\"Path :\" row-7=\"TEL Appl. :\"");
    EXPECT_EQ(transcript[2], "ui_tests options-answer ok port=2 port-changed=yes path=0 tel=2");
    EXPECT_EQ(transcript[5], "ui_tests options-answer cancel");
    // The third run uses the dialog with the path list hidden. Its open line marks the list hidden
    // and its controls line leaves out the "Path :" label.
    EXPECT_NE(transcript[6].find(" path=hidden tel="), std::string::npos);
    EXPECT_EQ(transcript[7].find("Path :"), std::string::npos) << transcript[7];
}

// A check box answers to 0/1 or off/on by its name; the unnamed list box takes the bare entry.
TEST_F(BatchUiTest, CheckBoxesAndListBoxFromTheScript) {
    // The first answer turns snapshot off and verify on, and "wednesday" picks entry 2 of the
    // unnamed list. verify=maybe is refused. The cancel line ignores its verify=1.
    auto ui = Create("options ok snapshot=off verify=1 wednesday\noptions ok verify=maybe\noptions cancel verify=1\n");
    testing::internal::CaptureStderr();
    ui::DialogTemplate dialog = ui_test::ChoicesDialog();
    ui::DialogResult result = ui->RunDialog(dialog);
    EXPECT_FALSE(result.Checked(1050));
    EXPECT_TRUE(result.Checked(1051));
    EXPECT_EQ(result.Selected(1056), 2);
    // All three controls are marked changed because each differs from its opening state: snapshot
    // on, verify off, selection 0.
    EXPECT_EQ(result.changedByUser, (std::set<uint32_t>{1050, 1051, 1056}));
    result = ui->RunDialog(dialog);  // a state the box does not have: it stays as it was
    EXPECT_TRUE(result.Checked(1050));
    EXPECT_FALSE(result.Checked(1051));
    EXPECT_TRUE(ui->RunDialog(dialog).Cancelled(dialog));
    result = ui->RunDialog(dialog);  // no answer left: the boxes as they opened
    // Selected also reports a check box's state, 1 for on and 0 for off.
    EXPECT_EQ(result.Selected(1050), 1);
    EXPECT_EQ(result.Selected(1051), 0);
    EXPECT_EQ(result.Selected(1056), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ui script: line 2: no state \"maybe\" in the verify box"),
              std::string::npos);

    std::vector<std::string> transcript = Transcript();
    // Four runs at three lines each make twelve. Index 8 is the answer line of the third run.
    ASSERT_EQ(transcript.size(), 12u);
    EXPECT_EQ(transcript[0],
              "ui_tests options-open caption=\"Choices\" snapshot=on verify=off "
              "entries=\"monday|tuesday|wednesday\" selected=0 owner=none");
    EXPECT_EQ(transcript[1],
              "ui_tests options-controls control-1050=\"Take a &snapshot\" control-1051=\"&Verify\" "
              "control-1=\"OK\" control-2=\"Cancel\"");
    EXPECT_EQ(transcript[2], "ui_tests options-answer ok snapshot=0 verify=1 index=2");
    EXPECT_EQ(transcript[8], "ui_tests options-answer cancel");
}

TEST_F(BatchUiTest, TheUnnamedListTakesTheBareEntry) {
    // "3" picks entry 3 (Friends) and "Home" picks entry 4 by its text.
    auto ui = Create("category ok 3\ncategory ok Home\ncategory cancel\n");
    ui::DialogTemplate dialog = ui_test::CategoryDialog({"Business", "MISC.", "Family", "Friends", "Home"}, 1);
    EXPECT_EQ(ui->RunDialog(dialog).Selected(1034), 3);
    EXPECT_EQ(ui->RunDialog(dialog).Selected(1034), 4);
    EXPECT_TRUE(ui->RunDialog(dialog).Cancelled(dialog));
    ui::DialogResult result = ui->RunDialog(dialog);
    EXPECT_EQ(result.button, ui::kIdOk);
    EXPECT_EQ(result.Selected(1034), 1);  // the preselected entry by default
    std::vector<std::string> transcript = Transcript();
    // Four runs at three lines each make twelve. Index 11 is the default answer of the last run.
    ASSERT_EQ(transcript.size(), 12u);
    EXPECT_EQ(transcript[0],
              "ui_tests category-open caption=\"Downloader\" destination=\" ADDRESS\" category=\" Work\" "
              "entries=\"Business|MISC.|Family|Friends|Home\" selected=1 owner=none");
    EXPECT_EQ(transcript[1],
              "ui_tests category-controls row-0=\"All categories for this application are currently in use.\" "
              "row-1=\"Please select an existing category.\" row-3=\"Destination\" control-1026=\" ADDRESS\" "
              "row-5=\"Category\" control-1027=\" Work\" control-1=\"OK\" control-2=\"Cancel\"");
    EXPECT_EQ(transcript[2], "ui_tests category-answer ok index=3");
    EXPECT_EQ(transcript[8], "ui_tests category-answer cancel");
    EXPECT_EQ(transcript[11], "ui_tests category-answer ok index=1");
}

TEST_F(BatchUiTest, MainFormPrintsItsFieldsAndTakesCommandsFromTheScript) {
    // The form's commands are written by name: options is control 1031, load 1009 and exit 1010,
    // as the form-controls line shows.
    auto ui = Create("form options\nform load\n");
    ui::DialogTemplate model = ui_test::Form({{"Information to be Loaded", " Phone list"},
                                              {"Destination", " ADDRESS"},
                                              {"Description", "two\r\nlines"},
                                              {"Organizer Memory Required (KB)", "12"}});
    testing::internal::CaptureStdout();
    auto form = ui->OpenMainForm(model);
    std::string shown = testing::internal::GetCapturedStdout();
    // Standard output shows "label: value" with the value's own leading blank kept, which gives
    // two spaces after the colon. Multi-line values are joined into one line.
    EXPECT_EQ(shown,
              "Information to be Loaded:  Phone list\n"
              "Destination:  ADDRESS\n"
              "Description: two lines\n"
              "Organizer Memory Required (KB): 12\n");
    std::vector<uint32_t> commands;
    ui->RunForm(
        *form,
        [&](uint32_t command) {
            commands.push_back(command);
            // Disabling and re-enabling during the load command must appear in the transcript
            // between load and exit.
            if (command == 1009) {
                form->SetEnabled(false);
                form->SetEnabled(true);
            }
        },
        [&] { return !commands.empty() && commands.back() == 1010; });
    // The script is used up after two commands: the form closes as with Exit.
    EXPECT_EQ(commands, (std::vector<uint32_t>{1031, 1009, 1010}));
    std::vector<std::string> transcript = Transcript();
    std::vector<std::string> expected{
        // Long lines are split on purpose. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "ui_tests form-show title=\"Downloader for LU/MK-325P/345P\" load=\"&Load\" "
        "exit=\"E&xit\" options=\"&Options...\"",
        "ui_tests form-controls control-1009=\"&Load\" control-1010=\"E&xit\" control-1031=\"&Options...\" "
        "row-3=\"Information to be Loaded\" control-2000=\" Phone list\" row-5=\"Destination\" "
        "control-2001=\" ADDRESS\" row-7=\"Description\" control-2002=\"two\\r\\nlines\" "
        "row-9=\"Organizer Memory Required (KB)\" control-2003=\"12\"",
        "ui_tests form-field label=\"Information to be Loaded\" value=\" Phone list\"",
        "ui_tests form-field label=\"Destination\" value=\" ADDRESS\"",
        "ui_tests form-field label=\"Description\" value=\"two\\r\\nlines\"",
        "ui_tests form-field label=\"Organizer Memory Required (KB)\" value=\"12\"",
        "ui_tests form-command command=options",
        "ui_tests form-command command=load",
        "ui_tests form-enabled value=no",
        "ui_tests form-enabled value=yes",
        "ui_tests form-command command=exit",
    };
    EXPECT_EQ(transcript, expected);
}

TEST_F(BatchUiTest, StatusWindowAndMissingScript) {
    // A second variable setting points at a file that does not exist, so CreateUi reports it on
    // standard error. The transcript variable still applies.
    platform_test::ScopedEnv missing(ui::kScriptVariable, folder.FilePath("none"));
    testing::internal::CaptureStderr();
    auto ui = ui::CreateUi(ui::Backend::Batch);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ui script: cannot read"), std::string::npos);
    {
        auto window = ui->OpenStatusWindow("Convert Box", "Now Converting...");
        // status-text is logged here, and status-close when the window leaves the block.
        window->SetText("Done");
    }
    std::vector<std::string> expected{
        "ui_tests status-open title=\"Convert Box\" text=\"Now Converting...\"",
        "ui_tests status-text text=\"Done\"",
        "ui_tests status-close",
    };
    EXPECT_EQ(Transcript(), expected);
}

TEST(ChooseBackendTest, OptionPicksAndIsRemoved) {
    // Neither display variable is given, so without an option the choice falls back to the
    // terminal test, repeated here as kDefault.
    ScopedEnv noX(("DISPLAY"), std::nullopt);
    ScopedEnv noWayland(("WAYLAND_DISPLAY"), std::nullopt);
    const ui::Backend kDefault =
        isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? ui::Backend::Terminal : ui::Backend::Batch;
    const bool desktop = ui::DesktopAvailable();
    struct Case {
        std::vector<std::string> args;
        ui::Backend backend;
        std::vector<std::string> rest;
    } cases[] = {
        {{"porter", "--ui=batch", "a.qdt"}, ui::Backend::Batch, {"porter", "a.qdt"}},
        {{"porter", "a.qdt", "--ui=terminal"}, ui::Backend::Terminal, {"porter", "a.qdt"}},
        {{"porter", "--ui=window"}, kDefault, {"porter", "--ui=window"}},  // left to refuse
        // Only a build with the desktop back-end takes it; others leave it to refuse.
        {{"porter", "--ui=desktop"},
         desktop ? ui::Backend::Desktop : kDefault,
         desktop ? std::vector<std::string>{"porter"} : std::vector<std::string>{"porter", "--ui=desktop"}},
    };
    for (Case& c : cases) {
        // A copy, so each case starts from its own arguments and can compare what remains
        // afterwards.
        std::vector<std::string> args = c.args;
        EXPECT_EQ(ui::ChooseBackend(args), c.backend);
        EXPECT_EQ(args, c.rest);
    }
}

TEST(ChooseBackendTest, ADisplayThatIsThereMeansTheDesktopWhenTheBuildHasIt) {
    platform::PrivateTempFolder runtime;
    platform_test::WriteAll(runtime.FilePath("wayland-7"), "");  // stands for the compositor's socket
    struct Case {
        const char* x;
        const char* wayland;
        bool desktop;
        const char* why;
    } cases[] = {
        {nullptr, "wayland-7", true, "a Wayland socket in the runtime folder"},
        {nullptr, "wayland-8", false, "no such socket: the compositor is gone"},
        {"remote.example:0", nullptr, true, "a remote X display is taken on trust"},
        {":977", nullptr, false, "a local X display without its socket"},
        {"", nullptr, false, "set but empty"},
        {nullptr, nullptr, false, "no display at all"},
    };
    // Only wayland-7 exists in this runtime folder, so wayland-8 names a socket that is not there.
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    for (const Case& c : cases) {
        ScopedEnv x("DISPLAY", c.x ? std::optional<std::string>(c.x) : std::nullopt);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt);
        std::vector<std::string> args{"porter", "--ui=batch"};
        // An explicit option wins even when a display is present.
        EXPECT_EQ(ui::ChooseBackend(args), ui::Backend::Batch) << c.why;  // the option wins
        args = {"porter"};
        // The desktop is chosen only when the case has a usable display and the build has a
        // desktop back-end.
        EXPECT_EQ(ui::ChooseBackend(args) == ui::Backend::Desktop, c.desktop && ui::DesktopAvailable()) << c.why;
    }
}

// An option's choice is told apart from the default; a desktop the toolkit cannot start is
// said in one line, unless QT_QPA_PLATFORM names a plug-in that draws without a display.
TEST(ChooseBackendTest, AskedChoiceAndADesktopWithoutDisplay) {
    ScopedEnv noX("DISPLAY", std::nullopt);
    ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    // asked starts true, so the first call must clear it when no option is given.
    bool asked = true;
    std::vector<std::string> args{"download", "file.vcf"};
    ui::ChooseBackend(args, &asked);
    EXPECT_FALSE(asked);
    args = {"download", "--ui=batch", "file.vcf"};
    ui::ChooseBackend(args, &asked);
    EXPECT_TRUE(asked);

    if (!ui::DesktopAvailable()) GTEST_SKIP() << "a build without windows refuses --ui=desktop as unknown";
    const struct {
        std::optional<std::string> platform;
        bool starts;
        const char* why;
    } cases[] = {
        {std::nullopt, false, "the default plug-in needs an X or Wayland display"},
        {"xcb", false, "X itself"},
        {"wayland;xcb", false, "each plug-in of the list needs a display"},
        {"offscreen", true, "draws into memory"},
        {"wayland;offscreen", true, "the toolkit falls back to the second"},
        {"vnc:size=800x600", true, "a plug-in with its options"},
    };
    for (const auto& c : cases) {
        // WhyNoDesktop returns an empty string exactly when the desktop can start under that
        // QT_QPA_PLATFORM value. Otherwise it names both missing variables.
        ScopedEnv plugin("QT_QPA_PLATFORM", c.platform);
        const std::string why = ui::WhyNoDesktop();
        EXPECT_EQ(why.empty(), c.starts) << c.why << ": " << why;
        if (!c.starts) {
            EXPECT_NE(why.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << why;
        }
        // Whatever the platform setting, asking for the batch back-end never reports a missing
        // display.
        EXPECT_EQ(ui::ReportNoDesktop(ui::Backend::Batch), false) << "only the desktop back-end needs a display";
    }
}

}  // namespace
