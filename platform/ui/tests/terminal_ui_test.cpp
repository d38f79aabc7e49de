#include "backends.hpp"

#include <gtest/gtest.h>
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
        ui.reset();
        close(slave);
        close(master);
    }
    void Type(std::string_view keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Everything drawn so far. The screens of a test are far smaller than the terminal's
    // buffer, so the back-end never waits for this reader.
    std::string Screen() {
        char buffer[4096];
        pollfd entry{master, POLLIN, 0};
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
    struct Case { ui::Buttons buttons; const char* keys; ui::Answer answer; } cases[] = {
        {ui::Buttons::Ok, "\r", ui::Answer::Ok},
        {ui::Buttons::Ok, "\x1b", ui::Answer::Ok},
        {ui::Buttons::YesNo, "n", ui::Answer::No},
        {ui::Buttons::YesNo, "\r", ui::Answer::Yes},
        {ui::Buttons::YesNo, "\x1b", ui::Answer::No},
        {ui::Buttons::OkCancel, "zC", ui::Answer::Cancel},  // other keys are ignored
        {ui::Buttons::YesNoCancel, "\x03", ui::Answer::Cancel},
    };
    for (const Case& c : cases) {
        Type(c.keys);
        EXPECT_EQ(ui->ShowMessage({"Downloader", "COM port error", ui::Icon::Exclamation, c.buttons, nullptr}),
                  c.answer)
            << c.keys;
    }
    std::string shown = Screen();
    EXPECT_NE(shown.find("| Downloader"), std::string::npos);
    EXPECT_NE(shown.find("(!) COM port error"), std::string::npos);
    EXPECT_NE(shown.find("[ [Y]es ]  [ [N]o ]"), std::string::npos);
}

TEST_F(TerminalUiTest, MainFormDrawsLabelsAndTakesButtonKeys) {
    ui::MainFormModel model{"Downloader for LU/MK-325P/345P",
                            {{"Information to be Loaded", " Phone list"},
                             {"Description", "first\nsecond"},
                             {"Organizer Memory Required (KB)", "12"}},
                            "&Load", "&Options...", "E&xit"};
    auto form = ui->OpenMainForm(model);
    // Keys the form has no button for are passed over; Enter presses the default button.
    std::vector<ui::FormCommand> commands;
    auto runUntilExit = [&] {
        ui->RunForm(
            *form, [&](ui::FormCommand command) { commands.push_back(command); },
            [&] { return !commands.empty() && commands.back() == ui::FormCommand::Exit; });
    };
    Type("qO\rx");
    runUntilExit();
    EXPECT_EQ(commands, (std::vector{ui::FormCommand::Options, ui::FormCommand::Load, ui::FormCommand::Exit}));
    commands.clear();
    Type("\x03");
    runUntilExit();
    EXPECT_EQ(commands, std::vector{ui::FormCommand::Exit});
    std::string shown = Screen();
    for (const char* expected : {"== Downloader for LU/MK-325P/345P ==",
                                 "Information to be Loaded       :  Phone list",
                                 "Organizer Memory Required (KB) : 12", "first\r\n", "second\r\n",
                                 "[O]ptions...", "[L]oad", "E[x]it"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected;
}

TEST_F(TerminalUiTest, OptionsDialogMovesBetweenListsAndTracksThePortChange) {
    ui::OptionsDialogRequest request;
    request.caption = "Options";
    request.port = {"COM Port :", {"COM1", "COM3"}, 0, true};
    request.path = {"Path :", {"Docking Station", "Infrared (IrDA)"}, 0, true};
    request.tel = {"TEL Appl. :", {"TEL1", "TEL2", "TEL3"}, 0, true};
    request.okText = "OK";
    request.cancelText = "Cancel";

    Type("\x1b[B\x1b[C\x1b[B\x1b[D\r");  // down, right (path), down, left (tel wraps), Enter
    std::optional<ui::OptionsDialogAnswer> answer = ui->ShowOptions(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->port, 0);
    EXPECT_FALSE(answer->portChangedByUser);
    EXPECT_EQ(answer->path, 1);
    EXPECT_EQ(answer->tel, 2);

    request.path.visible = false;
    Type("\x1b[C\x1b[C\x1b[B\x1b[C\r");  // port right twice (back to COM1), down to tel, right
    answer = ui->ShowOptions(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->port, 0);
    EXPECT_TRUE(answer->portChangedByUser);  // changed by the user, even back to the start
    EXPECT_EQ(answer->tel, 1);

    Type("\x1b[C\x1b");
    EXPECT_FALSE(ui->ShowOptions(request));
    std::string shown = Screen();
    EXPECT_EQ(shown.find("Infrared (IrDA)", shown.rfind("== Options ==")), std::string::npos);
}

TEST_F(TerminalUiTest, CategoryChooser) {
    ui::CategoryChooserRequest request;
    request.caption = "Downloader";
    request.prompts = {"All categories for this application are currently in use.",
                       "Please select an existing category."};
    request.categories = {"", {"Business", "Home", "MISC."}, 2, true};
    Type("\x1b[B\r");  // down from the last entry wraps to the first
    EXPECT_EQ(ui->ChooseCategory(request), 0);
    Type("\x1b[A\x1b[A\r");
    EXPECT_EQ(ui->ChooseCategory(request), 0);
    Type("\x1b");
    EXPECT_EQ(ui->ChooseCategory(request), std::nullopt);
    EXPECT_NE(Screen().find("Please select an existing category."), std::string::npos);
}

TEST_F(TerminalUiTest, ProgressBarRedrawsInPlaceAndCancelsOnKeys) {
    for (const char* key : {"c", "\x1b", "\x03"}) {
        auto progress = ui->OpenProgress({"Downloader", true, nullptr});
        progress->SetStatus("DOWNLOAD");
        progress->SetPercent(40);
        ui->PumpMessages();
        EXPECT_FALSE(progress->CancelPressed());
        Type(key);
        pollfd typed{slave, POLLIN, 0};
        ASSERT_EQ(poll(&typed, 1, 2000), 1);  // the key has reached the terminal
        ui->PumpMessages();
        EXPECT_TRUE(progress->CancelPressed()) << int(key[0]);
    }
    std::string shown = Screen();
    EXPECT_NE(shown.find("\r\x1b[KDownloader [########............] 40% DOWNLOAD  (Esc: Cancel)"), std::string::npos);
}

TEST_F(TerminalUiTest, StatusWindowShowsItsText) {
    auto window = ui->OpenStatusWindow("Convert Box", "Now Converting...");
    std::string shown = Screen();
    EXPECT_NE(shown.find("== Convert Box ==\r\n\r\nNow Converting...\r\n"), std::string::npos);
}

}  // namespace
