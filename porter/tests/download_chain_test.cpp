// The front end converts a vCard file and starts this program on the result: the converted
// file's form appears, and the temporary file is gone afterwards.
#include "porter_run.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

int CountTemporaryFiles(const std::string& folder) {
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("TW", 0) == 0) ++count;
        closedir(dir);
    }
    return count;
}

TEST(DownloadChainTest, VCardIsShownThroughPorter) {
    const std::string download = platform::ProgramFolder() + "/download";
    if (access(download.c_str(), X_OK) != 0) GTEST_SKIP() << "the front end is not built";
    porter_test::PorterRunner runner;
    platform::PrivateTempFolder temporary;
    platform_test::ScopedEnv tmpdir("TMPDIR", temporary.Path());
    const std::string card = runner.Scratch("friends.vcf");
    platform_test::WriteAll(card,
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Anna\r\nFN:Anna Smith\r\n"
                            "TEL;HOME:555 1234\r\nEND:VCARD\r\n");
    porter_test::PorterResult result = runner.RunProgram(download, {card});
    // The front end's summary is the only message.
    EXPECT_EQ(result.errors, "Downloader: friends.vcf: 1 contact converted.\n");
    EXPECT_NE(result.output.find("Information to be Loaded: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Destination:  CONTACTS\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Organizer Memory Required (KB):  < 1\n"), std::string::npos);
    EXPECT_TRUE(result.TranscriptHas("porter form-show"));
    EXPECT_EQ(CountTemporaryFiles(temporary.Path()), 0);
}

}  // namespace
