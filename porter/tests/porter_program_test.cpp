/*
 * Runs the porter program as a separate process through PorterRunner and checks what a user would
 * see: the form text on standard output, each message on standard error behind its caption, and
 * the UI transcript of forms, dialogs and message boxes. Each run is driven by a script of user
 * actions such as "form load" or "options ok ...". Afterwards the settings file is read back to
 * check what the program wrote. COM ports reach devices through the runner's port mapping, so the
 * tests point them at pseudo-terminals, plain files or paths that do not exist.
 */
#include "porter_run.hpp"

#include "platform/serial.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using porter_test::ContactsQdt;
using porter_test::PorterResult;
using porter_test::PorterRunner;

namespace {

// WriteQdt writes text into the runner's scratch folder and returns its path. Calls without a name
// all reuse phone.qdt, so each overwrites the last.
class PorterProgramTest : public ::testing::Test {
protected:
    std::string WriteQdt(const std::string& text, const std::string& name = "phone.qdt") {
        std::string path = runner.Scratch(name);
        platform_test::WriteAll(path, text);
        return path;
    }
    PorterRunner runner;
};

TEST_F(PorterProgramTest, ShowsTheFileAndWritesTheSettingsBackOnClose) {
    // 1533 characters, CR LF and the end byte: 1536 bytes, shown as 2 KB.
    PorterResult result = runner.Run({WriteQdt(ContactsQdt(1536))});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output,
              "Information to be Loaded:  Phone list\n"
              "Destination:  CONTACTS\n"
              "Category:  Work\n"
              "Description: Friends and family \n"
              "Organizer Memory Required (KB):  2\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(
        result.TranscriptHas("form-show title=\"Downloader for LU/MK-325P/345P\" load=\"&Load\" "
                             "exit=\"E&xit\" options=\"&Options...\""));
    // The description's CR LF pairs appear escaped in the transcript, while the output above shows
    // each one as a space: "Friends\r\nand family\r\n" becomes "Friends and family ".
    EXPECT_TRUE(result.TranscriptHas("form-field label=\"Description\" value=\"Friends\\r\\nand family\\r\\n\""));
    EXPECT_TRUE(result.TranscriptHas("form-command command=exit"));
    // Nothing but the three values is written, with the values read at start.
    EXPECT_EQ(platform_test::ReadAll(runner.SettingsFile()), "[Commport]\nPort=-1\nMode=0\n\n[TypeIdentify]\nType=2\n");
}

TEST_F(PorterProgramTest, WithoutAReadableFileSaysSoAndCloses) {
    // The fixed text, then the file and why.
    std::filesystem::create_directory(runner.Scratch("folder"));
    const std::string whole = ContactsQdt();
    const std::string cutShort = whole.substr(0, whole.size() - std::string("</DATA>\r\n").size());
    std::string unclosed = whole;
    unclosed.erase(unclosed.find("</DESCRIPTION>\r\n"), std::string("</DESCRIPTION>\r\n").size());
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, ""},
        {{runner.Scratch("missing.qdt")}, runner.Scratch("missing.qdt") + ": No such file or directory"},
        {{WriteQdt("<VELTA QDT DATA> \r\n", "bad.qdt")},
         runner.Scratch("bad.qdt") + " is not a QDT file: line 1: expected <VELTA QDT DATA>"},
        // A damaged QDT file: where the reader stopped and what it expected there.
        {{WriteQdt(cutShort, "cut.qdt")},
         runner.Scratch("cut.qdt") + " is not a QDT file: byte " + std::to_string(cutShort.size()) +
             ": the file ends inside the data section"},
        {{WriteQdt(unclosed, "open.qdt")},
         runner.Scratch("open.qdt") + " is not a QDT file: line 14: expected </DESCRIPTION> before <DATA>"},
        {{runner.Scratch("folder")}, runner.Scratch("folder") + " is a directory"},
        // A program download whose data file is not beside it.
        {{WriteQdt("<VELTA QDT DATA>\r\n<DATA TYPE>\r\nBASIC\r\n</DATA TYPE>\r\n<TITLE>\r\nGame\r\n</TITLE>\r\n"
                   "<CATEGORY>\r\nGAMES\r\n</CATEGORY>\r\n<CONTENT>\r\nBIN_PROG_1\r\n</CONTENT>\r\n"
                   "<DATA>\r\nPFILE:GAME.BAS\r\nDFILE:levels.dat\r\n</DATA>\r\n<BIN>\r\nimage",
                   "game.qdt")},
         runner.Scratch("game.qdt") + ": the file levels.dat named in it is missing"},
    };
    // The script presses Load once for every case. With no file given (the first case) the reason
    // is empty and the message is only the fixed sentence.
    for (const Case& c : cases) {
        PorterResult result = runner.Run(c.args, "form load\n");
        // The fixed sentence, plus a newline and the reason when there is one. On standard error
        // every newline becomes a space; in the transcript only the first is written as the two
        // characters \n. For missing.qdt that gives "Downloader: Please specify a QDT file !
        // <path>: No such file or directory".
        const std::string text = "Please specify a QDT file !" + (c.reason.empty() ? "" : "\n" + c.reason);
        std::string shown = text;
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, "Downloader: " + shown + "\n");
        EXPECT_EQ(result.output, "");
        std::string quoted = text;
        if (const size_t at = quoted.find('\n'); at != std::string::npos) quoted.replace(at, 1, "\\n");
        EXPECT_TRUE(result.TranscriptHas("message caption=\"Downloader\" text=\"" + quoted +
                                         "\" "
                                         "icon=stop buttons=ok owner=main answer=ok"));
        EXPECT_FALSE(result.TranscriptHas("form-command"));  // closed without waiting for a button
    }
}

// Caption names the window and MBCaption prefixes messages. With no file given, the only message
// is the fixed sentence under that caption.
TEST_F(PorterProgramTest, SettingsShapeTheWindowAndTheMessages) {
    runner.WriteSettings(
        "[Window]\nCaption=My Loader\nMBCaption=Loader says\n"
        "[TypeIdentify]\nType=7\nJeXTimeout=50\n");
    PorterResult result = runner.Run({});
    EXPECT_EQ(result.errors, "Loader says: Please specify a QDT file !\n");
    EXPECT_TRUE(result.TranscriptHas("form-show title=\"My Loader\""));
    // Type 7 behaves as 2 and is written back so.
    EXPECT_NE(platform_test::ReadAll(runner.SettingsFile()).find("Type=2"), std::string::npos);
}

// COM4 is configured, but only COM2 is mapped to a pseudo-terminal, so COM4 falls back to the
// runner's no-such-device path. Start-up reports COM4 both on standard error and in a message box,
// yet the Options list still offers it, preselected at index 1 after COM2. The script then picks
// COM2 with path 0.
TEST_F(PorterProgramTest, MissingConfiguredPortIsReportedAndStaysSelectable) {
    platform::PseudoTerminal com2;
    ASSERT_TRUE(com2.Valid());
    runner.SetPort(2, com2.DevicePath());
    runner.WriteSettings("[Commport]\nPort=4\nMode=1\n");
    PorterResult result = runner.Run({WriteQdt(ContactsQdt())}, "form options\noptions ok port=COM2 path=0\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.errors.find("Downloader: COM4 is not available ! COM4 ("), std::string::npos) << result.errors;
    // The fixed text first, then why.
    EXPECT_TRUE(result.TranscriptHas("text=\"COM4 is not available !\\nCOM4 (" + runner.Scratch("no-such-device") +
                                     ") does not exist.\" icon=exclamation buttons=ok owner=main"))
        << result.errors;
    // Mode=1 from the settings opens the dialog on the second path, Infrared (IrDA).
    EXPECT_TRUE(
        result.TranscriptHas("options-open caption=\"Options\" port=\"COM2|COM4\" port-selected=1 "
                             "path=\"Docking Station|Infrared (IrDA)\" path-selected=1 "
                             "tel=\"TEL1|TEL2|TEL3\" tel-selected=0 "
                             "snapshot=on verify=off update=off batch=off owner=main"));
    // No download succeeded: Port keeps the value read at start, Mode takes the new path.
    std::string settings = platform_test::ReadAll(runner.SettingsFile());
    EXPECT_NE(settings.find("Port=4\nMode=0\n"), std::string::npos) << settings;
}

// The Load check boxes open on the file's values (defaults where it has none); OK writes the
// ones the user changed under their sections, Cancel writes nothing, and a second opening in
// the same run shows what OK left.
TEST_F(PorterProgramTest, OptionsCheckBoxesReadAndWriteTheLoadSettings) {
    // Script values for a box may be written as "on" or "1", as the first case's update=on and
    // batch=1 show, and both are written back as 1.
    struct Case {
        const char* why;
        const char* settings;
        const char* script;
        const char* opened;
        std::vector<std::string> written;     // in the file afterwards
        std::vector<std::string> notWritten;  // never in the file
    } cases[] = {
        {"defaults, every box changed",
         "",
         "form options\noptions ok snapshot=0 verify=1 update=on batch=1\n",
         "snapshot=on verify=off update=off batch=off",
         {"[Load]\nSnapshot=0\nVerify=1\nUpdate=1\n", "[Link]\nBatchPut=1\n"},
         {}},
        {"the file's values shown, Cancel writes nothing",
         "[Load]\nVerify=1\n[Link]\nBatchPut=1\n",
         "form options\noptions cancel snapshot=0 verify=0\n",
         "snapshot=on verify=on update=off batch=on",
         {"[Load]\nVerify=1\n", "[Link]\nBatchPut=1\n"},
         {"Snapshot=", "Update="}},
        {"OK without a change leaves the defaults out of the file",
         "[Load]\nSnapshot=0\n",
         "form options\noptions ok\n",
         "snapshot=off verify=off update=off batch=off",
         {"[Load]\nSnapshot=0\n"},
         {"Verify=", "Update=", "BatchPut="}},
        {"one box changed: only its key",
         "[Load]\nSnapshot=0\nUpdate=1\n",
         "form options\noptions ok update=off\n",
         "snapshot=off verify=off update=on batch=off",
         {"[Load]\nSnapshot=0\nUpdate=0\n"},
         {"Verify=", "BatchPut="}},
    };
    // Each case uses a fresh runner, so no settings file carries over. The case's settings follow
    // a Port=1 line; written entries are matched as substrings of the whole file, and notWritten
    // pieces must be absent.
    for (const Case& c : cases) {
        PorterRunner run;
        run.WriteSettings(std::string("[Commport]\nPort=1\n") + c.settings);
        PorterResult result = run.Run({WriteQdt(ContactsQdt())}, c.script);
        EXPECT_EQ(result.exitCode, 0) << c.why;
        // Anchored on "tel-selected=0 " so the boxes are matched in the options-open line, where
        // they follow the TEL list.
        EXPECT_TRUE(result.TranscriptHas(std::string("tel-selected=0 ") + c.opened + " owner=main")) << c.why;
        const std::string file = platform_test::ReadAll(run.SettingsFile());
        for (const std::string& part : c.written)
            EXPECT_NE(file.find(part), std::string::npos) << c.why << "\n" << file;
        for (const std::string& part : c.notWritten)
            EXPECT_EQ(file.find(part), std::string::npos) << c.why << "\n" << file;
    }
}

// The first dialog's OK sets verify and batch. The second opening, cancelled, must already show
// both boxes checked, and the OK's values appear in the transcript as numbers.
TEST_F(PorterProgramTest, OptionsOkTakesEffectInTheSameRun) {
    runner.WriteSettings("[Commport]\nPort=1\n");
    PorterResult result = runner.Run({WriteQdt(ContactsQdt())},
                                     "form options\noptions ok verify=1 batch=1\nform options\noptions cancel\n");
    EXPECT_TRUE(result.TranscriptHas("tel=0 snapshot=1 verify=1 update=0 batch=1")) << result.errors;
    EXPECT_TRUE(result.TranscriptHas("snapshot=on verify=on update=off batch=on owner=main"));
}

// GX7IR=0 takes infrared off the offer: the path list is hidden, and Mode=1 from the file is
// written back as Mode=0.
TEST_F(PorterProgramTest, WithoutInfraredOnOfferThePathIsHiddenAndDocking) {
    platform::PseudoTerminal com3;
    ASSERT_TRUE(com3.Valid());
    runner.SetPort(3, com3.DevicePath());
    runner.WriteSettings("[Commport]\nPort=3\nMode=1\nGX7IR=0\n");
    PorterResult result =
        runner.Run({WriteQdt(ContactsQdt())}, "form options\noptions ok tel=2\nform options\noptions cancel\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(
        result.TranscriptHas("port=\"COM3\" port-selected=0 path=hidden tel=\"TEL1|TEL2|TEL3\" tel-selected=0"));
    // The TEL choice lives for the run; the second dialog opens on it.
    EXPECT_TRUE(result.TranscriptHas("path=hidden tel=\"TEL1|TEL2|TEL3\" tel-selected=2"));
    EXPECT_NE(platform_test::ReadAll(runner.SettingsFile()).find("Port=3\nMode=0\n"), std::string::npos);
}

// Language=Ger loads the German texts. The second run writes Language=ger into the same runner's
// settings and gets the English caption and sentence, so the name must match exactly, case
// included.
TEST_F(PorterProgramTest, LanguageLibraryReplacesTextsOnlyForItsExactName) {
    runner.WriteSettings("[Install]\nLanguage=Ger\n");
    PorterResult german = runner.Run({WriteQdt(ContactsQdt())}, "form load\nform options\n");
    EXPECT_NE(german.output.find("Zu ladende Daten:  Phone list\n"), std::string::npos) << german.output;
    EXPECT_NE(german.output.find("Ben\xf6tigter Speicher (KB):  < 1\n"), std::string::npos);
    EXPECT_NE(german.output.find("Kategorie:  Work\n"), std::string::npos);
    EXPECT_TRUE(german.TranscriptHas("form-show title=\"Lader f\xfcr LU/MK-325P/345P\" load=\"&Laden\""));
    EXPECT_TRUE(german.TranscriptHas("load=\"&Laden\" exit=\"&Beenden\" options=\"&Optionen...\""));
    // The labels beside the fields too, and what the library lacks in the program's English.
    EXPECT_TRUE(
        german.TranscriptHas("form-controls control-1009=\"&Laden\" control-1010=\"&Beenden\" "
                             "control-1031=\"&Optionen...\" row-4=\"Zu ladende Daten\""));
    EXPECT_TRUE(german.TranscriptHas("row-15=\"Ben\xf6tigter Speicher (KB)\""));
    // What the library lacks ("TEL") stays the program's own.
    EXPECT_TRUE(
        german.TranscriptHas("options-open caption=\"Optionen\" port=\"\" port-selected=-1 "
                             "path=\"Dockingstation|Infrarot (IrDA)\" path-selected=0 tel=\"TEL1|TEL2|TEL3\""));
    // Load tests the port (none chosen: the first named one) and reports it with the library's
    // text and caption.
    EXPECT_NE(german.errors.find("Lader: COM1 ist nicht verf\xfcgbar ! COM1 ("), std::string::npos) << german.errors;

    runner.WriteSettings("[Install]\nLanguage=ger\n");
    PorterResult english = runner.Run({});
    EXPECT_EQ(english.errors, "Downloader: Please specify a QDT file !\n");
}

// Load on a port that cannot be used: the fixed text, then the COM name, the device and why.
TEST_F(PorterProgramTest, UnusablePortsSayWhy) {
    const std::string plain = runner.Scratch("plain-file");
    platform_test::WriteAll(plain, "x");
    platform::PseudoTerminal held;
    ASSERT_TRUE(held.Valid());
    // holder keeps held open from this process for the in-use case.
    platform::SerialPort holder;
    ASSERT_TRUE(holder.Open(held.DevicePath()));
    platform::PseudoTerminal locked;
    ASSERT_TRUE(locked.Valid());
    // Owner-only permissions on the device for the permission case.
    ASSERT_EQ(::chmod(locked.DevicePath().c_str(), 0600), 0);
    const struct {
        std::string reason;
        std::string device;
        std::string says;
        bool unprivilegedOnly;
    } cases[] = {
        {"the device is not there", runner.Scratch("gone"), "does not exist.", false},
        {"a plain file is no serial device", plain, "is not a serial device.", false},
        {"another program holds the port", held.DevicePath(), "is in use by another program.", false},
        // Root opens any device; the platform's own tests cover this as another user.
        {"no permission: the group and the fix", locked.DevicePath(), "is denied. The device belongs to the group \"",
         true},
    };
    // Each case maps COM1 to its device, presses Load and looks for the fixed text, the COM name,
    // the device and the case's reason in one message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.unprivilegedOnly && ::geteuid() == 0) continue;
        runner.SetPort(1, c.device);
        const PorterResult result = runner.Run({WriteQdt(ContactsQdt())}, "form load\n");
        EXPECT_NE(result.errors.find("Downloader: COM1 is not available ! COM1 (" + c.device + ") " + c.says),
                  std::string::npos)
            << result.errors;
    }
}

// Two presses of Load give the alert and then the port error, twice in that order, so the alert
// comes before every port test, not just the first.
TEST_F(PorterProgramTest, LoadShowsTheAlertBeforeTestingThePort) {
    PorterResult result =
        runner.Run({WriteQdt(ContactsQdt(13, "Close other programs first"))}, "form load\nform load\n");
    // The alert text ends with its line break, shown as a blank.
    EXPECT_EQ(result.errors,
              "Downloader: Close other programs first \n"
              "Downloader: COM1 is not available ! COM1 (" +
                  runner.Scratch("no-such-device") +
                  ") does not exist.\n"
                  "Downloader: Close other programs first \n"
                  "Downloader: COM1 is not available ! COM1 (" +
                  runner.Scratch("no-such-device") + ") does not exist.\n");
    // The message box keeps the alert's trailing line break, escaped as \n.
    EXPECT_TRUE(result.TranscriptHas("text=\"Close other programs first\\n\" icon=exclamation buttons=ok owner=main"));
}

// --help exits 0 and lists the settings file and each COM mapping with its source, e.g. "COM1
// <scratch>/no-such-device (environment)". An unknown option is a usage error with exit code 2.
TEST_F(PorterProgramTest, CommandLine) {
    PorterResult help = runner.Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: porter"), std::string::npos);
    EXPECT_NE(help.output.find(runner.SettingsFile()), std::string::npos);
    EXPECT_NE(help.output.find("COM1  " + runner.Scratch("no-such-device") + " (environment)"), std::string::npos)
        << help.output;
    PorterResult unknown = runner.Run({"--ui=window"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.errors.find("unknown option --ui=window"), std::string::npos);
}

}  // namespace
