// The desktop back-end on Qt's offscreen platform: every window opens, is laid out from its
// template, and is driven through its buttons and lists.
#include "backends.hpp"
#include "desktop_support.hpp"
#include "sample_dialogs.hpp"

#include "platform/clock.hpp"
#include "platform_test/support.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>
#include <chrono>
#include <set>
#include <thread>

namespace {

using desktop_test::Control;
using desktop_test::ExpectLaidOut;
using desktop_test::Window;

class DesktopUiTest : public ::testing::Test {
protected:
    // SetUp runs after the fixture's members are built, so the offscreen ScopedEnv is already in
    // place and Qt starts on the offscreen platform.
    void SetUp() override { ui = ui::detail::CreateDesktopUi("ui_desktop_tests"); }
    void TearDown() override {
        // The Ui goes first, then the global clock is cleared, so a ManualClock that a test
        // installed on its stack is not left behind for the next test.
        ui.reset();
        platform::SetClock(nullptr);
    }

    // Work for the UI thread while a modal window runs its own loop.
    void Then(std::function<void()> work) { ui->Post(std::move(work)); }

    // This is declared before ui and restored only when the fixture is destroyed, after TearDown
    // has already dropped the Ui.
    platform_test::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    std::unique_ptr<ui::Ui> ui;
};

TEST_F(DesktopUiTest, DialogUnitsFollowTheFont) {
    QFont small("Sans", 8);
    QFont large("Sans", 16);
    ui::desktop::DialogUnits a = ui::desktop::UnitsOf(small);
    ui::desktop::DialogUnits b = ui::desktop::UnitsOf(large);
    EXPECT_GT(a.perX, 0.5);
    // The font is twice as large, but the check asks only for more than 1.5 times the units,
    // leaving room for the font metrics' rounding.
    EXPECT_GT(b.perX, a.perX * 1.5);  // twice the font, about twice the pixels
    EXPECT_GT(b.perY, a.perY * 1.5);
    // x and width are scaled by perX and y and height by perY, each rounded on its own; for
    // example, with perX 1.5 an x of 4 becomes 6 pixels.
    EXPECT_EQ(a.ToPixels(4, 8, 40, 16),
              QRect(qRound(4 * a.perX), qRound(8 * a.perY), qRound(40 * a.perX), qRound(16 * a.perY)));
}

// Every case runs the same template through RunDialog; the posted work runs inside the dialog's
// modal loop, checks the layout and then drives the widgets.
TEST_F(DesktopUiTest, DialogIsLaidOutFromItsTemplateAndAnswersByControlId) {
    ui::DialogTemplate options = ui_test::OptionsDialog(true);
    struct Case {
        const char* why;
        std::function<void(QWidget*)> drive;
        uint32_t button;
        int port;
        bool portChanged;
        int tel;
    } cases[] = {
        {"lists chosen, OK",
         [](QWidget* window) {
             auto* port = Control<QComboBox>(window, 1017);
             port->setCurrentIndex(2);
             // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as
             // a person's pick would emit it; this is what marks 1017 as changed.
             emit port->activated(2);
             // This is set without activated: the index is returned, but 1017 is the only list
             // whose change flag the cases check.
             Control<QComboBox>(window, 1039)->setCurrentIndex(1);
             Control<QPushButton>(window, 1)->click();
         },
         1, 2, true, 1},
        {"the same entry picked again counts as a change",
         [](QWidget* window) {
             // The entry already shown, index 0, is activated again, so the port stays 0 and is
             // still reported as changed.
             emit Control<QComboBox>(window, 1017)->activated(0);
             Control<QPushButton>(window, 1)->click();
         },
         1, 0, true, 0},
        {"Cancel", [](QWidget* window) { Control<QPushButton>(window, 2)->click(); }, 2, -1, false, -1},
        {"the close box is Cancel", [](QWidget* window) { window->close(); }, 2, -1, false, -1},
    };
    // checked shows that the posted work really ran before RunDialog returned; without it, a
    // dialog that closed on its own would pass quietly.
    for (const Case& c : cases) {
        bool checked = false;
        Then([&] {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->windowTitle(), "Options");
            ExpectLaidOut(window, options);
            EXPECT_EQ(Control<QComboBox>(window, 1012)->currentText(), "Infrared (IrDA)");
            EXPECT_TRUE(Control<QPushButton>(window, 1)->isDefault());
            checked = true;
            c.drive(window);
        });
        ui::DialogResult result = ui->RunDialog(options);
        EXPECT_TRUE(checked) << c.why;
        EXPECT_EQ(result.button, c.button) << c.why;
        // The Cancel cases carry -1 so that only their button and an unchanged port are compared.
        if (c.port >= 0) {
            EXPECT_EQ(result.Selected(1017), c.port) << c.why;
            EXPECT_EQ(result.Selected(1039), c.tel) << c.why;
            // 1012 opens on index 1, as the text check in the posted work shows, and no case
            // touches it.
            EXPECT_EQ(result.Selected(1012), 1) << c.why;
        }
        EXPECT_EQ(result.ChangedByUser(1017), c.portChanged) << c.why;
    }
}

// Check boxes and a list box: laid out from the template, opened as it says, and read back
// as the user left them; a click on a box or a row counts as a change.
TEST_F(DesktopUiTest, CheckBoxesAndListBoxAnswerAsTheUserLeftThem) {
    ui::DialogTemplate dialog = ui_test::ChoicesDialog();
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        ExpectLaidOut(window, dialog);
        auto* snapshot = Control<QCheckBox>(window, 1050);
        ASSERT_NE(snapshot, nullptr);
        EXPECT_TRUE(snapshot->isChecked());
        EXPECT_EQ(snapshot->text(), "Take a &snapshot");
        EXPECT_FALSE(Control<QCheckBox>(window, 1051)->isChecked());
        auto* rows = Control<QListWidget>(window, 1056);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->count(), 3);
        EXPECT_EQ(rows->currentRow(), 0);
        Control<QCheckBox>(window, 1051)->click();
        // Setting the row in code still counts as a user change, as the changed set below expects.
        rows->setCurrentRow(2);
        Control<QPushButton>(window, 1)->click();
    });
    ui::DialogResult result = ui->RunDialog(dialog);
    EXPECT_TRUE(result.Checked(1050));
    EXPECT_TRUE(result.Checked(1051));
    EXPECT_EQ(result.Selected(1056), 2);
    // 1050 kept its initial check, so it is absent: only the clicked box and the moved list
    // appear.
    EXPECT_EQ(result.changedByUser, (std::set<uint32_t>{1051, 1056}));

    // The same template runs again, and the widgets open from it, not from the last run's answer.
    Then([&] { Control<QPushButton>(QApplication::activeModalWidget(), 1)->click(); });
    result = ui->RunDialog(dialog);
    EXPECT_TRUE(result.changedByUser.empty());
    // The box clicked in the first run reads 0 here, so nothing of that run carries over.
    EXPECT_EQ(result.Selected(1051), 0);
    EXPECT_EQ(result.Selected(1056), 0);
}

// OptionsDialog(false) gives a template with controls marked hidden, and ExpectLaidOut compares
// each widget's visibility with its template flag.
TEST_F(DesktopUiTest, HiddenControlsStayHidden) {
    ui::DialogTemplate options = ui_test::OptionsDialog(false);
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        ExpectLaidOut(window, options);
        Control<QPushButton>(window, 1)->click();
    });
    EXPECT_EQ(ui->RunDialog(options).button, 1u);
}

TEST_F(DesktopUiTest, FormButtonsReachTheProgramAndTheCloseBoxIsExit) {
    ui::DialogTemplate model =
        ui_test::Form({{"Information to be Loaded", " Phone list"}, {"Description", "first\nsecond"}});
    auto form = ui->OpenMainForm(model);
    // Window finds only visible top-level widgets, so this also checks that OpenMainForm showed
    // the form.
    QWidget* window = Window("form");
    ExpectLaidOut(window, model);
    EXPECT_EQ(window->windowTitle(), "Downloader for LU/MK-325P/345P");
    EXPECT_EQ(Control<QLabel>(window, 2000)->text(), " Phone list");
    EXPECT_EQ(Control<QPlainTextEdit>(window, 2001)->toPlainText(), "first\nsecond");

    std::vector<uint32_t> commands;
    // The three tasks run in order inside RunForm's loop, and closing the window reaches the
    // program as command 1010.
    Then([&] { Control<QPushButton>(window, 1031)->click(); });
    Then([&] { Control<QPushButton>(window, 1009)->click(); });
    Then([&] { window->close(); });
    ui->RunForm(
        *form,
        [&](uint32_t command) {
            commands.push_back(command);
            // Showing the form again from inside its own click handler must leave the form working
            // for the clicks that follow.
            if (command == 1031) form->Show(model);  // shown again from its own click
        },
        [&] { return !commands.empty() && commands.back() == 1010; });
    EXPECT_EQ(commands, (std::vector<uint32_t>{1031, 1009, 1010}));
}

TEST_F(DesktopUiTest, ProgressDisablesNothingButTheFormAndCancelEndsTheWait) {
    auto form = ui->OpenMainForm(ui_test::Form({}));
    QWidget* window = Window("form");
    // Disabling the form disables its buttons; the progress dialog opened next must still take
    // clicks.
    form->SetEnabled(false);
    EXPECT_FALSE(Control<QPushButton>(window, 1009)->isEnabled());
    auto progress = ui->OpenProgress({"Downloader", true, form->Id(), {}});
    QWidget* dialog = Window("progress");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), window);  // owned by the form
    EXPECT_EQ(dialog->windowTitle(), "Downloader");
    progress->SetStatus("DOWNLOAD");
    progress->SetPercent(40);
    EXPECT_EQ(Control<QLabel>(dialog, 1)->text(), "DOWNLOAD");
    EXPECT_EQ(Control<QProgressBar>(dialog, 2)->value(), 40);
    auto* cancel = Control<QPushButton>(dialog, 4);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());

    // A worker that never ends: only Cancel ends the wait, at once.
    Then([&] { cancel->click(); });
    // The click posted above runs inside this loop; RunUntil returns as soon as the flag is set,
    // even though no worker ever finishes.
    ui->RunUntil([&] { return progress->CancelPressed(); });
    EXPECT_TRUE(progress->CancelPressed());
    // The flag is cleared here so that the check after close() proves the close box set it again.
    progress->ClearCancel();
    progress->SetDetail("3 KBytes received !");
    // Once a detail text is set, the detail label is shown and the bar is hidden.
    EXPECT_TRUE(Control<QLabel>(dialog, 3)->isVisibleTo(dialog));
    EXPECT_FALSE(Control<QProgressBar>(dialog, 2)->isVisibleTo(dialog));
    dialog->close();  // the close box is Cancel; the dialog stays
    EXPECT_TRUE(progress->CancelPressed());
    EXPECT_NE(Window("progress"), nullptr);
    // Only releasing the handle closes the window; neither Cancel nor the close box did.
    progress.reset();
    EXPECT_EQ(Window("progress"), nullptr);
}

TEST_F(DesktopUiTest, MessageBoxesHaveCaptionIconOwnerAndButtons) {
    auto form = ui->OpenMainForm(ui_test::Form({}));
    struct Case {
        ui::Icon icon;
        QMessageBox::Icon shown;
        ui::Buttons buttons;
        QMessageBox::StandardButton press;
        ui::Answer answer;
    } cases[] = {
        {ui::Icon::Exclamation, QMessageBox::Warning, ui::Buttons::Ok, QMessageBox::Ok, ui::Answer::Ok},
        {ui::Icon::Question, QMessageBox::Question, ui::Buttons::YesNo, QMessageBox::No, ui::Answer::No},
        {ui::Icon::Stop, QMessageBox::Critical, ui::Buttons::OkCancel, QMessageBox::Cancel, ui::Answer::Cancel},
        {ui::Icon::Information, QMessageBox::Information, ui::Buttons::YesNoCancel, QMessageBox::Yes, ui::Answer::Yes},
    };
    for (const Case& c : cases) {
        // Each case's box is found as the active modal widget, checked, and answered with the
        // case's button.
        Then([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Downloader");
            EXPECT_EQ(box->text(), "COM port error");
            EXPECT_EQ(box->icon(), c.shown);
            EXPECT_EQ(box->parentWidget(), Window("form"));
            box->button(c.press)->click();
        });
        // Passing the form's Id as the owner is what makes the form the box's parent widget.
        EXPECT_EQ(ui->ShowMessage({"Downloader", "COM port error", c.icon, c.buttons, form->Id()}), c.answer);
    }
}

TEST_F(DesktopUiTest, StatusWindowShowsItsText) {
    auto status = ui->OpenStatusWindow("Convert Box", "Now Converting...");
    QWidget* window = Window("status");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Convert Box");
    EXPECT_EQ(Control<QLabel>(window, 1)->text(), "Now Converting...");
    status->SetText("Done");
    EXPECT_EQ(Control<QLabel>(window, 1)->text(), "Done");
}

// Tasks posted from another thread run on the UI thread in posting order, and timers run by the
// platform clock.
TEST_F(DesktopUiTest, PostedWorkAndTimersRunInQtsLoop) {
    platform::ManualClock clock(1000, 0);
    platform::SetClock(&clock);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool wrongThread = false;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            ui->Post([&, i] {
                if (std::this_thread::get_id() != uiThread) wrongThread = true;
                ran.push_back(i);
            });
    });
    // RunUntil drains the queue on this thread; the worker is joined only afterwards, because it
    // may still be posting.
    ui->RunUntil([&] { return ran.size() == 50; });
    worker.join();
    EXPECT_FALSE(wrongThread);
    EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));

    int ticks = 0;
    auto timer = ui->StartTimer(100, [&] { ++ticks; });
    // The clock has not moved, so pumping does not fire the 100 ms timer.
    ui->PumpMessages();
    EXPECT_EQ(ticks, 0);
    clock.Advance(100);
    // Only the manual clock was advanced, so the tick shows that the timer is due by that clock.
    ui->RunUntil([&] { return ticks == 1; });  // the test clock, not the wall clock, is due
    timer.reset();
    // After the timer handle is dropped, moving well past another period gives no second tick.
    clock.Advance(500);
    ui->PumpMessages();
    EXPECT_EQ(ticks, 1);
}

}  // namespace

namespace {

// The script sets check boxes and picks a list box's row on the widgets, as a click would.
TEST_F(DesktopUiTest, ScriptSetsCheckBoxesAndListBoxRows) {
    platform::PrivateTempFolder folder;
    ui.reset();
    // The Ui is rebuilt with a script and a transcript path; the script's options line answers the
    // next dialog of that name.
    ui = ui::detail::CreateDesktopUi(
        "ui_desktop_tests", {true, "options ok snapshot=0 verify=on wednesday\n", folder.FilePath("transcript")});
    // The script's ok, snapshot=0, verify=on and wednesday set the two boxes and list row 2 on the
    // widgets, as the checks below show.
    ui::DialogResult result = ui->RunDialog(ui_test::ChoicesDialog());
    EXPECT_EQ(result.button, ui::kIdOk);
    EXPECT_FALSE(result.Checked(1050));
    EXPECT_TRUE(result.Checked(1051));
    EXPECT_EQ(result.Selected(1056), 2);
    std::vector<std::string> transcript = platform_test::ReadLines(folder.FilePath("transcript"));
    // Three lines are written, and the second and third are compared.
    ASSERT_EQ(transcript.size(), 3u);
    EXPECT_EQ(transcript[1],
              "ui_desktop_tests options-controls control-1050=\"Take a &snapshot\" control-1051=\"&Verify\" "
              "control-1=\"OK\" control-2=\"Cancel\"");
    // The answer line writes verify as 1 although the script said on, so it reports the widget's
    // state, not the script's text.
    EXPECT_EQ(transcript[2], "ui_desktop_tests options-answer ok snapshot=0 verify=1 index=2");
}

// The test seam: a script pressed on the widgets, a transcript read back from them.
TEST_F(DesktopUiTest, ScriptPressesTheWidgetsAndTheTranscriptSaysWhatTheyShow) {
    platform::PrivateTempFolder folder;
    ui.reset();
    ui = ui::detail::CreateDesktopUi("ui_desktop_tests", {true,
                                                          "message no\n"
                                                          "form options\n"
                                                          "progress cancel after=2\n"
                                                          "options ok port=COM4 tel=TEL3\n",
                                                          folder.FilePath("transcript")});
    // A null owner appears as owner=none in the transcript's first line.
    EXPECT_EQ(ui->ShowMessage({"Downloader", "Go on?", ui::Icon::Question, ui::Buttons::YesNo, nullptr}),
              ui::Answer::No);

    auto form = ui->OpenMainForm(ui_test::Form({{"Destination", " ADDRESS"}}));
    std::vector<uint32_t> commands;
    // The script's one command, then the close box (Exit) once it has none.
    ui->RunForm(
        *form, [&](uint32_t id) { commands.push_back(id); },
        [&] { return !commands.empty() && commands.back() == 1010; });
    // form options presses 1031; with no command left in the script, the close box gives 1010, and
    // the predicate ends the loop.
    EXPECT_EQ(commands, (std::vector<uint32_t>{1031, 1010}));

    // The transcript times the Cancel on the real clock; what it may say is bounded by the
    // times seen from here around the press, however slowly a busy machine runs the loop.
    using RealClock = std::chrono::steady_clock;
    RealClock::time_point beforePress;
    RealClock::time_point afterSeen;
    {
        // cancel after=2 counts pumps: the first two leave Cancel unpressed, and the third presses
        // it.
        auto progress = ui->OpenProgress({"Downloader", true, form->Id()});
        ui->PumpMessages();
        ui->PumpMessages();
        EXPECT_FALSE(progress->CancelPressed());
        // beforePress is taken before the third pump, where the press happens, so any time the
        // transcript measures from the press is at most now minus this.
        beforePress = RealClock::now();
        ui->PumpMessages();
        EXPECT_TRUE(progress->CancelPressed()) << "pressed on the third pump";
        afterSeen = RealClock::now();
    }
    // afterClose is taken after the block, which releases the progress handle, so it bounds the
    // cancel-to-close time.
    const auto afterClose = RealClock::now();
    auto msSincePress = [&](RealClock::time_point until) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(until - beforePress).count());
    };
    // Lists picked and the button pressed on the dialog's widgets.
    ui::DialogResult result = ui->RunDialog(ui_test::OptionsDialog(true));
    // port=COM4 and tel=TEL3 are index 2 of their lists (COM1|COM3|COM4 and TEL1|TEL2|TEL3).
    EXPECT_EQ(result.button, ui::kIdOk);
    EXPECT_EQ(result.Selected(1017), 2);
    EXPECT_TRUE(result.ChangedByUser(1017));
    // The script names no path, so the path keeps its opening index 1.
    EXPECT_EQ(result.Selected(1012), 1);
    EXPECT_EQ(result.Selected(1039), 2);
    std::vector<std::string> transcript = platform_test::ReadLines(folder.FilePath("transcript"));
    std::string all;
    for (const std::string& line : transcript) all += line + "\n";
    // The full transcript is printed on failure, since the line count alone does not show which
    // line is missing or extra.
    ASSERT_EQ(transcript.size(), 12u) << all;
    EXPECT_EQ(transcript[0],
              "ui_desktop_tests message caption=\"Downloader\" text=\"Go on?\" icon=question buttons=yes-no owner=none "
              "answer=no");
    EXPECT_EQ(transcript[1],
              "ui_desktop_tests form-show title=\"Downloader for LU/MK-325P/345P\" load=\"&Load\" exit=\"E&xit\" "
              "options=\"&Options...\"");
    EXPECT_EQ(transcript[2],
              "ui_desktop_tests form-controls control-1009=\"&Load\" control-1010=\"E&xit\" "
              "control-1031=\"&Options...\" row-3=\"Destination\" control-2000=\" ADDRESS\"");
    EXPECT_EQ(transcript[3], "ui_desktop_tests form-field label=\"Destination\" value=\" ADDRESS\"");
    EXPECT_EQ(transcript[4], "ui_desktop_tests form-command command=options");
    EXPECT_EQ(transcript[5], "ui_desktop_tests form-command command=exit");
    EXPECT_EQ(transcript[6], "ui_desktop_tests progress-open title=\"Downloader\" bar=yes owner=main");
    EXPECT_EQ(transcript[7], "ui_desktop_tests progress-cancel");
    // The close line holds timings that vary from run to run, so only its prefix and the named
    // numbers are checked.
    EXPECT_EQ(transcript[8].rfind("ui_desktop_tests progress-close ticks=", 0), 0u) << transcript[8];
    // The form was never disabled in this test, so the watch saw its controls enabled while the
    // progress dialog was open.
    EXPECT_NE(transcript[8].find(" form-enabled-seen=yes cancel-seen-ms="), std::string::npos)
        << "the form stayed enabled here: " << transcript[8];
    const long seenMs = platform_test::TranscriptNumber(transcript[8], "cancel-seen-ms");
    const long closeMs = platform_test::TranscriptNumber(transcript[8], "cancel-to-close-ms");
    EXPECT_GE(seenMs, 0) << transcript[8];
    // The press comes after beforePress and is seen before afterSeen, so the measured delay cannot
    // exceed that span, however slow the machine.
    EXPECT_LE(seenMs, msSincePress(afterSeen)) << "seen by the first look after the press: " << transcript[8];
    EXPECT_LE(seenMs, closeMs) << "seen before the dialog closed: " << transcript[8];
    EXPECT_LE(closeMs, msSincePress(afterClose)) << transcript[8];
    EXPECT_EQ(transcript[9],
              "ui_desktop_tests options-open caption=\"Options\" port=\"COM1|COM3|COM4\" port-selected=0 "
              "path=\"Docking Station|Infrared (IrDA)\" path-selected=1 tel=\"TEL1|TEL2|TEL3\" tel-selected=0 "
              "owner=none");
    EXPECT_EQ(transcript[10],
              "ui_desktop_tests options-controls control-1=\"OK\" control-2=\"Cancel\" "
              "row-2=\"Setup Communications\" row-3=\"COM Port :\" control-1035=\"Path :\" row-7=\"TEL Appl. :\"");
    EXPECT_EQ(transcript[11], "ui_desktop_tests options-answer ok port=2 port-changed=yes path=1 tel=2");
}

}  // namespace
