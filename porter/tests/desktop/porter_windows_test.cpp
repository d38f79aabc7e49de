// The downloader's windows on the desktop back-end (Qt's offscreen platform): laid out from
// the program's dialog tables, driven through their buttons and lists. With SCREENSHOT_DIR
// set, each window is also saved there as a PNG (scripts/screenshots).
#include "backends.hpp"
#include "desktop_support.hpp"

#include "dialogs/category_dlg.hpp"
#include "dialogs/frame.hpp"
#include "dialogs/options_dlg.hpp"
#include "dialogs/progress_dlg.hpp"
#include "dialogs/snapshots_dlg.hpp"
#include "platform_test/support.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using desktop_test::Control;
using desktop_test::ExpectLaidOut;
using desktop_test::Window;

// Saves the window as SCREENSHOT_DIR/name.png when the variable is set.
void Snapshot(QWidget* window, const char* name) {
    // An unset or empty variable, or a null window, saves nothing, so runs without SCREENSHOT_DIR
    // are unaffected.
    const char* folder = std::getenv("SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0' || window == nullptr) return;
    // Pending layout and paint events are handled first, so the grab shows the finished window.
    QCoreApplication::processEvents();
    // A failed save fails the test and names the picture.
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png")) << name;
}

// Each test gets a fresh desktop Ui, a CPorterUi built on it with the resources, and a main frame
// built on that CPorterUi. TearDown destroys them in the reverse order, so none outlives what it
// was built from.
class PorterWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui = ui::detail::CreateDesktopUi("porter");
        porterUi = std::make_unique<porter::CPorterUi>(*ui, resources);
        porterUi->SetMessageCaption("Downloader");
        frame = std::make_unique<porter::CMainFrame>(*porterUi);
    }
    void TearDown() override {
        frame.reset();
        porterUi.reset();
        ui.reset();
    }
    // The form as the view fills it for a contacts file.
    ui::DialogTemplate FilledForm() const {
        // The set lambda dereferences Find's result unchecked, so every id it is given must exist
        // in the main form's template.
        ui::DialogTemplate form = porter::MainFormTemplate(resources, "Downloader for LU/MK-325P/345P");
        auto set = [&](uint32_t id, const char* label, const char* value) {
            form.Find(id)->text = value;
            form.Find(id)->label = label;
        };
        set(porter::kIdcInformation, "Information to be Loaded", " Phone list");
        set(porter::kIdcDestination, "Destination", " CONTACTS");
        set(porter::kIdcCategory, "Category", " Work");
        set(porter::kIdcDescription, "Description", "Friends\r\nand family");
        set(porter::kIdcRequiredMemory, "Organizer Memory Required (KB)", " 2");
        return form;
    }
    // Queues work on the Ui. A test posts it just before a blocking call such as DoModal, Report
    // or RunUntil, so the work runs once that call is waiting and can drive the window it opened.
    void Then(std::function<void()> work) { ui->Post(std::move(work)); }

    // The variable is set when the fixture object is constructed, so it is in place before SetUp
    // creates the desktop Ui.
    platform_test::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    porter::CResources resources;
    std::unique_ptr<ui::Ui> ui;
    std::unique_ptr<porter::CPorterUi> porterUi;
    std::unique_ptr<porter::CMainFrame> frame;
};

TEST_F(PorterWindowsTest, FormWithFieldsPictureAndButtons) {
    ui::DialogTemplate form = FilledForm();
    frame->Show(form);
    QWidget* window = Window("form");
    ExpectLaidOut(window, form);
    EXPECT_EQ(Control<QPushButton>(window, porter::kIdcLoad)->text(), "&Load");
    EXPECT_EQ(Control<QLabel>(window, porter::kIdcDestination)->text(), " CONTACTS");
    QWidget* picture = Control<QWidget>(window, porter::kIdcPicture);
    ASSERT_NE(picture, nullptr);
    // Our own picture is drawn: the control is not blank.
    QImage drawn = picture->grab().toImage();
    // A blank control would be one colour throughout. Here the centre pixel must differ from the
    // corner.
    EXPECT_NE(drawn.pixel(drawn.width() / 2, drawn.height() / 2), drawn.pixel(0, 0));
    Snapshot(window, "porter-form");
}

TEST_F(PorterWindowsTest, OptionsDialogFromTable134) {
    frame->Show(FilledForm());
    // Indices 0 and 2 list COM1 and COM3, so entry 1 of the port box stands for port 3.
    std::array<bool, porter::kPortCount> available{};
    available[0] = available[2] = true;
    porter::COptionsDlg dialog(*porterUi, available, true);
    porter::PortOptions options{1, 0, 0};
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        // The window must match the template built from the same options that DoModal is given.
        ExpectLaidOut(window, dialog.BuildDialog({1, 0, 0}, nullptr));
        EXPECT_EQ(window->parentWidget(), Window("form"));
        Snapshot(window, "porter-options");
        auto* port = Control<QComboBox>(window, porter::kIdcPortList);
        port->setCurrentIndex(1);
        // setCurrentIndex alone does not emit Qt's activated signal. Emitting it marks the port as
        // changed by the user, without which the chosen port is not taken.
        emit port->activated(1);
        Control<QComboBox>(window, porter::kIdcPathList)->setCurrentIndex(1);
        Control<QPushButton>(window, ui::kIdOk)->click();
    });
    // Entry 1 gives port 3, and path entry 1 gives mode 1.
    EXPECT_TRUE(dialog.DoModal(options, porterUi->MainWindow()));
    EXPECT_EQ(options.port, 3);
    EXPECT_EQ(options.mode, 1);
    // The second run is cancelled: DoModal returns false, and options keep the values from the
    // first run.
    Then([&] { Control<QPushButton>(QApplication::activeModalWidget(), ui::kIdCancel)->click(); });
    EXPECT_FALSE(dialog.DoModal(options, porterUi->MainWindow()));
}

// The Load check boxes open on the choices and are read back as the user left them.
TEST_F(PorterWindowsTest, OptionsCheckBoxesForLoads) {
    std::array<bool, porter::kPortCount> available{};
    available[0] = true;
    porter::COptionsDlg dialog(*porterUi, available, false);
    // In order these set the snapshot, verify, update and batch-put boxes, as the checks below
    // show.
    dialog.load = {true, false, true, false};
    porter::PortOptions options{1, 0, 0};
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        auto* snapshot = Control<QCheckBox>(window, porter::kIdcSnapshot);
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->text(), "Take a &snapshot before each Load");
        EXPECT_TRUE(snapshot->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(window, porter::kIdcVerify)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(window, porter::kIdcUpdate)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(window, porter::kIdcBatchPut)->isChecked());
        // Clicking toggles: snapshot goes from on to off and batch-put from off to on, giving
        // {false, false, true, true}.
        Control<QCheckBox>(window, porter::kIdcSnapshot)->click();
        Control<QCheckBox>(window, porter::kIdcBatchPut)->click();
        Control<QPushButton>(window, ui::kIdOk)->click();
    });
    EXPECT_TRUE(dialog.DoModal(options, nullptr));
    EXPECT_EQ(dialog.load, (porter::LoadChoices{false, false, true, true}));
    // Cancel leaves them.
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        Control<QCheckBox>(window, porter::kIdcVerify)->click();
        Control<QPushButton>(window, ui::kIdCancel)->click();
    });
    EXPECT_FALSE(dialog.DoModal(options, nullptr));
    EXPECT_EQ(dialog.load, (porter::LoadChoices{false, false, true, true}));
}

TEST_F(PorterWindowsTest, SnapshotListFromTable136) {
    frame->Show(FilledForm());
    porter::CSnapshotsDlg dialog(*porterUi);
    dialog.lines = {"2026-12-17 23:40:02   rv-9200-1a2b3c4d   contacts   contacts: 300",
                    "2026-12-17 21:05:44   rv-9200-1a2b3c4d   contacts, memos   contacts: 12, memos: 3"};
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        // Row 0 is current when the list opens. Choosing row 1 and Restore makes DoModal return
        // that index, while Cancel gives nullopt.
        ExpectLaidOut(window, dialog.BuildDialog(nullptr));
        EXPECT_EQ(window->parentWidget(), Window("form"));
        auto* list = Control<QListWidget>(window, porter::kIdcSnapshotList);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 0);
        Snapshot(window, "porter-snapshots");
        list->setCurrentRow(1);
        Control<QPushButton>(window, porter::kIdcRestore)->click();
    });
    EXPECT_EQ(dialog.DoModal(porterUi->MainWindow()), std::optional<size_t>(1));
    Then([&] { Control<QPushButton>(QApplication::activeModalWidget(), ui::kIdCancel)->click(); });
    EXPECT_EQ(dialog.DoModal(porterUi->MainWindow()), std::nullopt);
}

TEST_F(PorterWindowsTest, CategoryChooserFromTable135) {
    porter::CCategoryDlg dialog(*porterUi);
    dialog.destination = " ADDRESS";
    dialog.category = " Work";
    dialog.names = {"Business", "Home", "MISC."};
    // Index 2 is chosen in the box, so OK writes 2 to selected.
    dialog.selected = 0;
    Then([&] {
        QWidget* window = QApplication::activeModalWidget();
        ExpectLaidOut(window, dialog.BuildDialog(nullptr));
        Snapshot(window, "porter-category");
        Control<QComboBox>(window, porter::kIdcCategoryList)->setCurrentIndex(2);
        Control<QPushButton>(window, ui::kIdOk)->click();
    });
    EXPECT_TRUE(dialog.DoModal(nullptr));
    EXPECT_EQ(dialog.selected, 2);
}

TEST_F(PorterWindowsTest, ProgressDialogFromTable103DisablesTheFormAndCancels) {
    frame->Show(FilledForm());
    QWidget* form = Window("form");
    porter::CProgressDlg progress(*porterUi);
    // Creating the progress window disables the form's Load button until Destroy.
    progress.Create("Downloader", porterUi->MainWindow());
    QWidget* window = Window("progress");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(Control<QPushButton>(form, porter::kIdcLoad)->isEnabled());
    ui::desktop::DialogUnits units = ui::desktop::UnitsOf(window->font());
    // The size is the progress dialog's table width and height in dialog units, turned into pixels
    // with the window's own font.
    EXPECT_EQ(window->size(), units.ToPixels(porter::Dialog(porter::kDialogProgress).width,
                                             porter::Dialog(porter::kDialogProgress).height));
    // The status line and the bar share their place: the one set last shows.
    progress.SetStatus(porter::CProgressDlg::kStatusOnly, porter::kIdsReset);
    auto* status = Control<QLabel>(window, porter::kIdcProgressStatus);
    auto* bar = Control<QProgressBar>(window, porter::kIdcProgressBar);
    EXPECT_EQ(status->text(), "RESET");
    EXPECT_TRUE(status->isVisibleTo(window));
    EXPECT_FALSE(bar->isVisibleTo(window));
    // With a total of 200, Step(80) sets the bar to 80 * 100 / 200 = 40. Switching to the bar
    // hides the status line.
    progress.SetStatus(porter::CProgressDlg::kBar, porter::kIdsDownload, 200);
    progress.Step(80);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_TRUE(bar->isVisibleTo(window));
    Snapshot(window, "porter-progress");

    // A message box while the dialog is open belongs to it.
    Then([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), window);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        Snapshot(box, "porter-message");
        box->button(QMessageBox::Ok)->click();
    });
    // Report blocks while its box is open. The posted work checks that the box is owned by the
    // progress window and clicks OK.
    porterUi->Report(porter::kIdsComPortError);

    Then([&] { Control<QPushButton>(window, ui::kIdCancel)->click(); });
    // The click is posted, so it happens inside this loop, which runs until the dialog sees the
    // cancel.
    ui->RunUntil([&] { return progress.CancelFlag(); });
    EXPECT_TRUE(progress.Cancelled());
    progress.Destroy();
    // Destroy enables Load again.
    EXPECT_TRUE(Control<QPushButton>(form, porter::kIdcLoad)->isEnabled());
}

// The box converter's window and a front-end message, for the gallery.
TEST_F(PorterWindowsTest, ConverterWindowAndFrontEndMessage) {
    // The status window is kept in status while it is grabbed.
    auto status = ui->OpenStatusWindow("Convert Box", "Now Converting...");
    Snapshot(Window("status"), "repacker-status");
    Then([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        Snapshot(box, "download-message");
        box->button(QMessageBox::Ok)->click();
    });
    // An Exclamation icon is shown as QMessageBox::Warning. Clicking OK makes ShowMessage return
    // Answer::Ok.
    EXPECT_EQ(ui->ShowMessage({"Downloader", "Unsupported format", ui::Icon::Exclamation, ui::Buttons::Ok, nullptr}),
              ui::Answer::Ok);
}

}  // namespace
