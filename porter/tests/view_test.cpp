/*
 * Tests the porter download view in this process. Each test writes a settings file, builds a
 * scripted shell and a main frame, makes the view with MakeView and calls OnInitialUpdate. It then
 * drives Options, Load or a download outcome and checks what the view shows, saves or runs. The
 * fixture maps COM1 and COM3 to pseudo terminals and COM2 and COM4 to COM9 to a path nothing here
 * creates, through COMn_DEVICE variables. Load is watched through an installed load command
 * instead of a real transfer.
 */
#include "dialogs/frame.hpp"
#include "porter/view.hpp"
#include "porter_run.hpp"
#include "shell_fixture.hpp"

#include "platform/serial.hpp"

#include <gtest/gtest.h>

namespace {

// The view in this process, on a contacts file, with COM1 and COM3 present.
class ViewTest : public ::testing::Test {
protected:
    // Every expectation about present ports rests on both pseudo terminals, so the test stops here
    // if either failed to open; the contacts data written here is what most tests load.
    void SetUp() override {
        ASSERT_TRUE(com1.Valid() && com3.Valid());
        platform_test::WriteAll(qdt, porter_test::ContactsQdt(1024));
    }
    // Every view shares the fixture's ProcessWide object, so a test can set a flag before a view
    // call and read it after.
    std::unique_ptr<porter::CSENDADINView> MakeView(porter_test::ShellFixture& shell, porter::CMainFrame& frame) {
        return std::make_unique<porter::CSENDADINView>(shell.Ui(), frame, shared, settings, qdt);
    }

    // Members are built in declaration order, so folder must come before settings, qdt and ports,
    // which all call FilePath on it.
    platform::PrivateTempFolder folder;
    std::string settings = folder.FilePath("Porter.ini");
    std::string qdt = folder.FilePath("phone.qdt");
    // These must also come before ports, whose initializer reads their device paths.
    platform::PseudoTerminal com1, com3;
    // Built once per fixture and held for the fixture's life; ports 2 and 4 to 9 get the same
    // unused file path, so only COM1 and COM3 have a device.
    std::vector<std::unique_ptr<platform_test::ScopedEnv>> ports = [&] {
        std::vector<std::unique_ptr<platform_test::ScopedEnv>> env;
        for (int port = 1; port <= 9; ++port) {
            std::string device = port == 1   ? com1.DevicePath()
                                 : port == 3 ? com3.DevicePath()
                                             : folder.FilePath("none");
            env.push_back(
                std::make_unique<platform_test::ScopedEnv>(("COM" + std::to_string(port) + "_DEVICE").c_str(), device));
        }
        return env;
    }();
    // Holds state that outlives one view; the Load test checks that Load clears its sameFile flag.
    porter::ProcessWide shared;
};

// Choosing COM3 in Options leaves the saved port at 1 until a download succeeds; only then does
// SaveSettings write port 3 with the link type.
TEST_F(ViewTest, SuccessfulDownloadSavesThePortAndLinkTypeInUse) {
    platform_test::WriteAll(settings, "[Commport]\nPort=1\n");
    // The script answers the Options dialog with OK and COM3.
    porter_test::ShellFixture shell("options ok port=COM3\n");
    porter::CMainFrame frame(shell.Ui());
    auto view = MakeView(shell, frame);
    ASSERT_TRUE(view->OnInitialUpdate());
    EXPECT_EQ(view->Display().requiredMemory, " 1");
    EXPECT_EQ(view->Display().destination, " CONTACTS");
    // PortAvailable is indexed from 0: index 0 is COM1, 1 is COM2 and 2 is COM3.
    EXPECT_TRUE(view->PortAvailable()[0]);
    EXPECT_FALSE(view->PortAvailable()[1]);
    EXPECT_TRUE(view->PortAvailable()[2]);
    view->OnOptions();
    EXPECT_EQ(view->Options().port, 3);
    EXPECT_EQ(view->SavedPort(), 1);  // Options do not change what is saved
    view->DownloadSucceeded(porter::kLinkJex);
    ASSERT_TRUE(view->SaveSettings());
    // The saved file keeps only what the view writes: the port, a Mode of 0 and the TypeIdentify
    // section for the link type.
    EXPECT_EQ(platform_test::ReadAll(settings), "[Commport]\nPort=3\nMode=0\n\n[TypeIdentify]\nType=1\n");
}

// With port 3 saved and present, one Load runs the installed command exactly once, after the port
// test passes.
TEST_F(ViewTest, LoadRunsTheInstalledTransferAfterThePortTest) {
    platform_test::WriteAll(settings, "[Commport]\nPort=3\n");
    porter_test::ShellFixture shell;
    porter::CMainFrame frame(shell.Ui());
    auto view = MakeView(shell, frame);
    int transfers = 0;
    view->SetLoadCommand([&](const porter::LoadRequest&) {
        ++transfers;
        return porter::LoadOutcome{};
    });
    ASSERT_TRUE(view->OnInitialUpdate());
    // Set before Load so the check below shows that Load resets it.
    shared.sameFile = true;
    view->OnLoad();
    EXPECT_EQ(transfers, 1);
    EXPECT_FALSE(shared.sameFile);  // cleared at every Load
}

// Each case writes its own QDT and builds a fresh shell, frame and view.
TEST_F(ViewTest, ConverterIsKeptOnlyWhenItOpensTheDataSection) {
    struct Case {
        std::string text;
        bool converter;
    } cases[] = {
        {porter_test::ScheduleQdt(), true},
        {porter_test::ContactsQdt(), false},  // its data section is no record section
    };
    for (const Case& c : cases) {
        // Replaces the contacts data that SetUp wrote.
        platform_test::WriteAll(qdt, c.text);
        porter_test::ShellFixture shell;
        porter::CMainFrame frame(shell.Ui());
        auto view = MakeView(shell, frame);
        ASSERT_TRUE(view->OnInitialUpdate());
        EXPECT_EQ(view->Converter() != nullptr, c.converter);
    }
}

// A first run (no port saved) loads on the port the Options dialog would preselect, not on
// "COM-1"; a port chosen in Options wins.
TEST_F(ViewTest, FirstRunLoadsOnThePortOptionsWouldPreselect) {
    // No Commport section, so no port is saved and the first-run choice applies.
    platform_test::WriteAll(settings, "[Window]\nCaption=x\n");
    struct Case {
        const char* why;
        bool com1Present;
        std::string script;
        int port;
    } cases[] = {
        {"first present port", true, "", 1},
        {"COM1 missing: the next present one", false, "", 3},
        {"chosen in Options", true, "options ok port=COM3\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Replaces the fixture's COM1_DEVICE for this case only; in the second case COM1 points at
        // the unused path, so COM3 is the first present port.
        platform_test::ScopedEnv com1Device("COM1_DEVICE", c.com1Present ? com1.DevicePath() : folder.FilePath("none"));
        porter_test::ShellFixture shell(c.script);
        porter::CMainFrame frame(shell.Ui());
        auto view = MakeView(shell, frame);
        // Stays 0 if Load never reaches the command, which fails every case.
        int loadedOn = 0;
        view->SetLoadCommand([&](const porter::LoadRequest& request) {
            loadedOn = request.port;
            return porter::LoadOutcome{};
        });
        ASSERT_TRUE(view->OnInitialUpdate());
        // Options runs only for the case whose script answers it.
        if (!c.script.empty()) view->OnOptions();
        view->OnLoad();
        EXPECT_EQ(loadedOn, c.port);
    }
}

// With every COMn_DEVICE unset and detection pointed at empty folders, Load must run no transfer
// and must tell the user how to name a port.
TEST_F(ViewTest, FirstRunWithoutAnySerialPortSaysHowToNameOne) {
    std::vector<std::unique_ptr<platform_test::ScopedEnv>> unset;
    for (int port = 1; port <= 9; ++port)
        unset.push_back(std::make_unique<platform_test::ScopedEnv>(("COM" + std::to_string(port) + "_DEVICE").c_str(),
                                                                   std::nullopt));
    // Detection finds nothing in empty folders, whatever ports this machine has.
    platform::PrivateTempFolder noDevices;
    // The same empty folder serves both detection arguments.
    platform::SetDetectionFolders(noDevices.Path(), noDevices.Path());
    // Its destructor resets the detection folders with empty strings when the test ends, including
    // after a failed ASSERT returns early.
    struct Restore {
        ~Restore() { platform::SetDetectionFolders("", ""); }
    } restore;
    // Guards the premise: if any listed port still had a device, the test would no longer be
    // testing the no-port case.
    for (const platform::ComPortEntry& entry : platform::ListComPorts()) ASSERT_EQ(entry.port.device, "");
    porter_test::ShellFixture shell;
    porter::CMainFrame frame(shell.Ui());
    auto view = MakeView(shell, frame);
    int transfers = 0;
    view->SetLoadCommand([&](const porter::LoadRequest&) {
        ++transfers;
        return porter::LoadOutcome{};
    });
    ASSERT_TRUE(view->OnInitialUpdate());
    view->OnLoad();
    EXPECT_EQ(transfers, 0);
    bool told = false;
    // All three pieces must be on one transcript line; pieces split across lines do not count.
    for (const std::string& line : shell.Transcript())
        told = told || (line.find("No serial port was found.") != std::string::npos &&
                        line.find("COM1_DEVICE") != std::string::npos && line.find("[Ports]") != std::string::npos);
    EXPECT_TRUE(told);
}

}  // namespace
