// The converted buffer lives for one Load: after a Load that used one (the DM category rewrite,
// the GX box file) it is gone, and the next Load starts again from the data section as read.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "dialogs/frame.hpp"
#include "jex_test/box_files.hpp"
#include "jex_test/qdt_files.hpp"
#include "jex_test/sim_port.hpp"
#include "porter/load_command.hpp"
#include "porter/view.hpp"
#include "platform_test/time_scale.hpp"
#include "shell_fixture.hpp"
#include "simkit/sim_process.hpp"

namespace {

const char kFullBox[] = "Business,Personal,Family,Home,Work,School,Club,Sport,Music,Travel,Books,Games,OTHERS";

struct Row {
    const char* name;
    const char* personality;
    std::string answers;
    const char* why;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class LoadRelease : public testing::TestWithParam<Row> {
protected:
    // Shortened time for the organizer and for the Load this test runs in its own process, at
    // the scale of the docking path it loads over.
    platform_test::ScopedTimeScale time;
};

TEST_P(LoadRelease, ConvertedBufferIsGoneAfterTheLoad) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.why);
    platform::PrivateTempFolder folder;
    const std::string qdt = folder.FilePath("memo.qdt");
    const std::string settings = folder.FilePath("Porter.ini");
    jex_test::WriteDataQdt(qdt, "Contacts", "Hobby", jex_test::MemoSection(10, 'A'));
    platform_test::WriteAll(settings, "[Commport]\nPort=1\nMode=0\n[TypeIdentify]\nType=1\n");
    simkit::SimProcess sim({"--personality", row.personality, "--categories", kFullBox});
    std::vector<std::unique_ptr<platform_test::ScopedEnv>> ports;
    for (int port = 1; port <= 9; ++port)
        ports.push_back(std::make_unique<platform_test::ScopedEnv>(("COM" + std::to_string(port) + "_DEVICE").c_str(),
                                                                   port == 1 ? sim.Device() : folder.FilePath("none")));

    porter_test::ShellFixture shell(row.answers);
    porter::ProcessWide shared;
    porter::CMainFrame frame(shell.Ui());
    porter::CSENDADINView view(shell.Ui(), frame, shared, settings, qdt);
    view.SetLoadCommand(porter::RunLoadCommand);
    ASSERT_TRUE(view.OnInitialUpdate());
    const std::string section(view.QdtFile()->DataBuffer());
    view.OnLoad();
    EXPECT_TRUE(view.LastLoadComplete());
    EXPECT_FALSE(view.QdtFile()->HasConvertedBuffer()) << "released at the end of the Load";
    // The data section as read, but for the flag byte that the category step blanks in place.
    EXPECT_EQ(std::string(view.QdtFile()->Payload()), jex_test::WithBlankFlag(section))
        << "the next Load starts from the data section";

    simkit::Json record = sim.Stop();
    ASSERT_EQ(record["payloads"].size(), 1u);
    std::string sent = record["payloads"][0]["hex"].AsString();
    for (char& digit : sent) digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    EXPECT_NE(sent, platform_test::HexText(section)) << "the Load sent its converted buffer, not the data section";
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadRelease,
                         testing::Values(Row{"DmCategoryRewrite", "dm208", "category ok Home\n",
                                             "a DM Load with the category rewritten into the data lines"},
                                         Row{"GxBoxFile", "gx1", "category ok Home\n", "a GX Load with the box file"}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
