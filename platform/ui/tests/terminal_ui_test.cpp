/*
 * Drives the terminal back-end through a pseudo-terminal: keys are written into the master side
 * before each blocking call, and everything the back-end draws is read back from the master and
 * searched for expected text. Keys are queued first because ShowMessage, RunForm and RunDialog
 * read input until they return, and PumpMessages only handles what has already arrived. Screen
 * keeps all output of a test, so checks that concern one drawing cut the text at its last caption
 * with rfind, and LineWith also takes the last match.
 */
#include "backends.hpp"
#include "sample_dialogs.hpp"
#include "terminal_screen.hpp"

#include <gtest/gtest.h>

#include <set>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal back-end on a pseudo-terminal: the test types into the master side and
// reads the screen from it.
class TerminalUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Keys typed before the back-end switches to raw mode must already arrive raw.
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        ui = ui::detail::CreateTerminalUi(slave, slave);
    }
    void TearDown() override {
        // The back-end is destroyed before the descriptors it was created on are closed.
        ui.reset();
        close(slave);
        close(master);
    }
    void Type(std::string_view keys) {
        // All keys go in one write and the whole string must be taken; they wait in the terminal's
        // input queue until the back-end reads them.
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Everything drawn so far. The screens of a test are far smaller than the terminal's
    // buffer, so the back-end never waits for this reader.
    std::string Screen() {
        char buffer[4096];
        pollfd entry{master, POLLIN, 0};
        // Reading stops once nothing arrives for 20 ms, or when read returns zero or fails; the
        // output is appended to the member, so each call returns everything drawn since the test
        // began.
        while (poll(&entry, 1, 20) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            screen.append(buffer, static_cast<size_t>(n));
        }
        return screen;
    }

    int master = -1;
    int slave = -1;
    std::string screen;
    std::unique_ptr<ui::Ui> ui;
};

TEST_F(TerminalUiTest, MessageBoxKeys) {
    struct Case {
        ui::Buttons buttons;
        const char* keys;
        ui::Answer answer;
    } cases[] = {
        {ui::Buttons::Ok, "\r", ui::Answer::Ok},
        {ui::Buttons::Ok, "\x1b", ui::Answer::Ok},
        {ui::Buttons::YesNo, "n", ui::Answer::No},
        {ui::Buttons::YesNo, "\r", ui::Answer::Yes},
        {ui::Buttons::YesNo, "\x1b", ui::Answer::No},
        {ui::Buttons::OkCancel, "zC", ui::Answer::Cancel},  // other keys are ignored
        {ui::Buttons::YesNoCancel, "\x03", ui::Answer::Cancel},
    };
    // One box per case; each box must read exactly its own keys, since anything left in the queue
    // would be read by the next case's box.
    for (const Case& c : cases) {
        Type(c.keys);
        EXPECT_EQ(ui->ShowMessage({"Downloader", "COM port error", ui::Icon::Exclamation, c.buttons, nullptr}),
                  c.answer)
            << c.keys;
    }
    // The screen is read once after all seven boxes, so each text may come from any of them, e.g.
    // the Yes/No buttons from the YesNo or the YesNoCancel case.
    std::string shown = Screen();
    EXPECT_NE(shown.find("| Downloader"), std::string::npos);
    EXPECT_NE(shown.find("(!) COM port error"), std::string::npos);
    EXPECT_NE(shown.find("[ [Y]es ]  [ [N]o ]"), std::string::npos);
}

// The line of the screen that holds a text.
std::string LineWith(const std::string& screen, const std::string& text) {
    // With rfind the latest drawing of a text wins; the line runs from just after the preceding
    // '\n' up to the next '\r'. A missing text gives an empty string, on which any find returns
    // npos.
    size_t at = screen.rfind(text);
    if (at == std::string::npos) return "";
    size_t start = screen.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    // When no '\r' follows, find returns npos and substr keeps the rest of the screen.
    return screen.substr(start, screen.find('\r', at) - start);
}

TEST_F(TerminalUiTest, MainFormDrawsTheTemplateAndTakesButtonKeys) {
    auto form = ui->OpenMainForm(ui_test::Form({{"Information to be Loaded", " Phone list"},
                                                {"Description", "first\nsecond"},
                                                {"Organizer Memory Required (KB)", "12"}}));
    // Keys the form has no button for are passed over; Enter presses the default button.
    std::vector<uint32_t> commands;
    auto runUntilExit = [&] {
        ui->RunForm(
            *form, [&](uint32_t command) { commands.push_back(command); },
            [&] { return !commands.empty() && commands.back() == 1010; });
    };
    // q has no button and is skipped, O reports Options (1031), Enter presses the default Load
    // (1009), and x reports Exit (1010), which ends the run.
    Type("qO\rx");
    runUntilExit();
    EXPECT_EQ(commands, (std::vector<uint32_t>{1031, 1009, 1010}));
    commands.clear();
    // Ctrl-C reports the form's cancel command, 1010.
    Type("\x03");
    runUntilExit();
    EXPECT_EQ(commands, std::vector<uint32_t>{1010});
    std::string shown = Screen();
    EXPECT_NE(shown.find("== Downloader for LU/MK-325P/345P =="), std::string::npos);
    // Each label sits on its value's line, right-aligned before the value's column.
    EXPECT_NE(LineWith(shown, "Information to be Loaded").find("Information to be Loaded    Phone list"),
              std::string::npos)
        << shown;
    EXPECT_NE(LineWith(shown, "Organizer Memory Required (KB)").find("(KB)   12"), std::string::npos);
    EXPECT_NE(LineWith(shown, "first").find("Description"), std::string::npos);
    // The first non-space column of the "second" line must equal the column where "first" starts,
    // so both lines of the multi-line value are aligned.
    EXPECT_EQ(LineWith(shown, "second").find_first_not_of(' '), LineWith(shown, "first").find("first"));
    // The buttons on one line, left to right as laid out.
    std::string buttons = LineWith(shown, "[L]oad");
    EXPECT_LT(buttons.find("<[O]ptions...>"), buttons.find("<[L]oad>"));
    EXPECT_LT(buttons.find("<[L]oad>"), buttons.find("<E[x]it>"));
}

TEST_F(TerminalUiTest, DialogUnitsMapOntoCells) {
    struct Case {
        int x, y, width, height;
        ui::detail::CellRect cells;
        const char* why;
    } cases[] = {
        {0, 0, 272, 148, {0, 0, 78, 19}, "the form fits an 80-column terminal"},
        {129, 44, 134, 60, {37, 6, 38, 8}, "a field starts where its label may end"},
        {7, 123, 256, 1, {2, 15, 73, 1}, "a line keeps at least one row"},
        {0, 0, 1, 1, {0, 0, 1, 1}, "nothing is smaller than one cell"},
    };
    for (const Case& c : cases) {
        // Each case pairs a rectangle in dialog units with the cells expected for it; the why text
        // is printed on failure.
        ui::detail::CellRect cells = ui::detail::ToCells(c.x, c.y, c.width, c.height);
        EXPECT_EQ((std::vector{cells.column, cells.row, cells.width, cells.height}),
                  (std::vector{c.cells.column, c.cells.row, c.cells.width, c.cells.height}))
            << c.why;
    }
}

TEST_F(TerminalUiTest, OptionsDialogMovesBetweenListsAndTracksThePortChange) {
    ui::DialogTemplate options = ui_test::OptionsDialog(true);
    // The path list starts on entry 0 so one Right moves it to 1, while the port list is never
    // moved and so must not count as changed.
    options.Find(1012)->selected = 0;
    Type("\x1b[B\x1b[C\x1b[B\x1b[D\r");  // down, right (path), down, left (tel wraps), Enter
    ui::DialogResult result = ui->RunDialog(options);
    EXPECT_EQ(result.button, ui::kIdOk);
    EXPECT_EQ(result.Selected(1017), 0);
    EXPECT_FALSE(result.ChangedByUser(1017));
    EXPECT_EQ(result.Selected(1012), 1);
    EXPECT_EQ(result.Selected(1039), 2);

    options = ui_test::OptionsDialog(false);
    // The port list has three entries, so three Rights return it to index 0, yet it still counts
    // as changed.
    Type("\x1b[C\x1b[C\x1b[C\x1b[B\x1b[C\r");  // port right three times (back to COM1), down to tel, right
    result = ui->RunDialog(options);
    EXPECT_EQ(result.button, ui::kIdOk);
    EXPECT_EQ(result.Selected(1017), 0);
    EXPECT_TRUE(result.ChangedByUser(1017));  // changed by the user, even back to the start
    EXPECT_EQ(result.Selected(1039), 1);

    // Right, then Esc: the dialog is cancelled and the move is discarded.
    Type("\x1b[C\x1b");
    EXPECT_TRUE(ui->RunDialog(options).Cancelled(options));
    std::string shown = Screen();
    // Cut at the last Options drawing, the one with the path hidden, so neither the path list nor
    // its label may appear in it.
    std::string last = shown.substr(shown.rfind("== Options =="));
    EXPECT_EQ(last.find("Infrared"), std::string::npos);
    EXPECT_EQ(last.find("Path :"), std::string::npos);
    EXPECT_NE(last.find("+- Setup Communications -"), std::string::npos);
    // The list's opening '<' follows the label directly.
    EXPECT_NE(LineWith(last, "COM Port :").find("COM Port :< "), std::string::npos) << last;
    EXPECT_NE(last.find("Enter: OK   Esc: Cancel"), std::string::npos);
}

TEST_F(TerminalUiTest, DialogWithOneListChangesItWithUpAndDown) {
    ui::DialogTemplate dialog = ui_test::CategoryDialog({"Business", "Home", "MISC."}, 2);
    Type("\x1b[B\r");  // down from the last entry wraps to the first
    EXPECT_EQ(ui->RunDialog(dialog).Selected(1034), 0);
    // The template still starts on MISC. (index 2), so two Ups give 1, then 0.
    Type("\x1b[A\x1b[A\r");
    EXPECT_EQ(ui->RunDialog(dialog).Selected(1034), 0);
    Type("\x1b");
    EXPECT_TRUE(ui->RunDialog(dialog).Cancelled(dialog));
    std::string shown = Screen();
    EXPECT_NE(shown.find("Please select an existing category."), std::string::npos);
    EXPECT_NE(LineWith(shown, "Destination").find(" ADDRESS"), std::string::npos);
}

// Check boxes and a list box share the focus with Up/Down; Space, Left/Right or a box's
// access key change a box, Left/Right the list's entry.
TEST_F(TerminalUiTest, CheckBoxesAndListBoxTakeTheirKeys) {
    ui::DialogTemplate dialog = ui_test::ChoicesDialog();
    struct Case {
        const char* why;
        const char* keys;
        int snapshot, verify, row;
        std::set<uint32_t> changed;
    } cases[] = {
        {"Enter alone keeps everything", "\r", 1, 0, 0, {}},
        {"Space clears the focused box", " \r", 0, 0, 0, {1050}},
        {"an access key toggles its box", "v\r", 1, 1, 0, {1051}},
        {"twice is back, still a change", "vv\r", 1, 0, 0, {1051}},
        {"down to the list, right twice", "\x1b[B\x1b[B\x1b[C\x1b[C\r", 1, 0, 2, {1056}},
        {"left on the list wraps to the last", "\x1b[A\x1b[D\r", 1, 0, 2, {1056}},
    };
    // Each case runs the same template again, so each starts with snapshot checked, verify clear
    // and row 0, and changedByUser must equal the case's set exactly.
    for (const Case& c : cases) {
        Type(c.keys);
        ui::DialogResult result = ui->RunDialog(dialog);
        EXPECT_EQ(result.button, ui::kIdOk) << c.why;
        EXPECT_EQ(result.Selected(1050), c.snapshot) << c.why;
        EXPECT_EQ(result.Checked(1051), c.verify == 1) << c.why;
        EXPECT_EQ(result.Selected(1056), c.row) << c.why;
        EXPECT_EQ(result.changedByUser, c.changed) << c.why;
    }
    std::string shown = Screen();
    std::string last = shown.substr(shown.rfind("== Choices =="));
    // The '&' in a caption is drawn as the bracketed access key, and "[x]" marks a checked box.
    EXPECT_NE(LineWith(last, "napshot").find("[x] Take a [s]napshot"), std::string::npos) << last;
    EXPECT_NE(LineWith(last, "erify").find("[ ] [V]erify"), std::string::npos) << last;
    // The rows of the list, the chosen one marked.
    EXPECT_NE(LineWith(last, "monday").find("  monday"), std::string::npos) << last;
    // The last run chose row 2, drawn after "> " with the reverse-video escape "\x1b[7m".
    EXPECT_NE(LineWith(last, "wednesday").find("> \x1b[7mwednesday"), std::string::npos) << last;
    EXPECT_NE(last.find("Space: check"), std::string::npos);
}

TEST_F(TerminalUiTest, ProgressBarRedrawsInPlaceAndCancelsOnKeys) {
    for (const char* key : {"c", "\x1b", "\x03"}) {
        auto progress = ui->OpenProgress({"Downloader", true, nullptr});
        progress->SetStatus("DOWNLOAD");
        progress->SetPercent(40);
        ui->PumpMessages();
        EXPECT_FALSE(progress->CancelPressed());
        Type(key);
        // PumpMessages never waits, so the key must be readable on the slave before it is called,
        // or it would find nothing to handle.
        pollfd typed{slave, POLLIN, 0};
        ASSERT_EQ(poll(&typed, 1, 2000), 1);  // the key has reached the terminal
        ui->PumpMessages();
        EXPECT_TRUE(progress->CancelPressed()) << int(key[0]);
    }
    std::string shown = Screen();
    // "\r\x1b[K" returns to the start of the line and erases it, so the bar is redrawn in place;
    // 40% fills 8 of the 20 cells with '#'.
    EXPECT_NE(shown.find("\r\x1b[KDownloader [########............] 40% DOWNLOAD  (Esc: Cancel)"), std::string::npos);
}

TEST_F(TerminalUiTest, StatusWindowShowsItsText) {
    auto window = ui->OpenStatusWindow("Convert Box", "Now Converting...");
    std::string shown = Screen();
    // The text is drawn when the window opens, without any pumping.
    EXPECT_NE(shown.find("== Convert Box ==\r\n\r\nNow Converting...\r\n"), std::string::npos);
}

}  // namespace
