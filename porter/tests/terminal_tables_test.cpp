// The downloader's new controls as the terminal back-end draws its tables: the Load check
// boxes in Options, the form's snapshot buttons and the snapshot list.
#include "dialogs/frame.hpp"
#include "dialogs/options_dlg.hpp"
#include "dialogs/snapshots_dlg.hpp"
#include "shell_fixture.hpp"
#include "terminal_screen.hpp"

#include <gtest/gtest.h>

namespace {

// Returns the screen row holding text, from just after the previous newline up to the next
// carriage return, or the rest of the screen if none follows. Returns an empty string when the
// text is absent.
std::string LineWith(const std::string& screen, const std::string& text) {
    size_t at = screen.find(text);
    if (at == std::string::npos) return "";
    size_t start = screen.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return screen.substr(start, screen.find('\r', at) - start);
}

TEST(TerminalTablesTest, NewControlsDrawOnTheTerminal) {
    porter_test::ShellFixture shell;
    std::array<bool, porter::kPortCount> available{};
    available[0] = true;
    porter::COptionsDlg options(shell.Ui(), available, false);
    options.load = {true, false, true, false};
    // The second argument is the focused control. With kIdcVerify focused, the Check box is drawn
    // in inverse. The four load flags fill, in order, the snapshot, check, update and batches
    // boxes.
    const std::string drawn = ui::detail::DrawDialog(options.BuildDialog({1, 0, 0}, nullptr), porter::kIdcVerify);
    EXPECT_NE(drawn.find("+- Loads into RV organizers -"), std::string::npos) << drawn;
    EXPECT_NE(LineWith(drawn, "napshot").find("[x] Take a [s]napshot before each Load"), std::string::npos) << drawn;
    // The focused box in inverse.
    EXPECT_NE(LineWith(drawn, "heck each").find("\x1b[7m[ ]\x1b[0m [C]heck each record after the Load"),
              std::string::npos)
        << drawn;
    EXPECT_NE(LineWith(drawn, "pdate").find("[x] [U]pdate records loaded before (no duplicates)"), std::string::npos);
    EXPECT_NE(LineWith(drawn, "atches").find("[ ] Send records in [b]atches"), std::string::npos);
    // OK and Cancel below the boxes, not over them.
    EXPECT_NE(LineWith(drawn, "<OK>").find("<Cancel>"), std::string::npos);
    // No "[" on the OK row shows that the buttons sit below the check boxes rather than
    // overlapping them.
    EXPECT_EQ(LineWith(drawn, "<OK>").find("["), std::string::npos) << drawn;

    const std::string form = ui::detail::DrawDialog(porter::MainFormTemplate(shell.Ui().Resources(), "Main"), 0);
    // Side by side, apart.
    EXPECT_NE(LineWith(form, "apshots").find("<S[n]apshots...> <[U]ndo last Load...>"), std::string::npos) << form;

    porter::CSnapshotsDlg list(shell.Ui());
    list.lines = {"2026-12-17 23:05:01   rv-9200-1a   contacts", "2026-12-16 10:00:00   rv-9200-1a   all"};
    // With the list focused, the first row is marked ">" and drawn in inverse, while the others
    // are indented two spaces.
    const std::string rows = ui::detail::DrawDialog(list.BuildDialog(nullptr), porter::kIdcSnapshotList);
    EXPECT_NE(LineWith(rows, "23:05:01").find("> \x1b[7m2026-12-17 23:05:01   rv-9200-1a   contacts"),
              std::string::npos)
        << rows;
    EXPECT_NE(LineWith(rows, "10:00:00").find("  2026-12-16 10:00:00"), std::string::npos) << rows;
    // Restore and Close share one row.
    EXPECT_NE(LineWith(rows, "<[R]estore>").find("<Close>"), std::string::npos) << rows;
}

}  // namespace
