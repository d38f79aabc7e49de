// The program-file transfer against a GX organizer with program support.
#include <gtest/gtest.h>

#include "platform/tempfiles.hpp"
#include "qdt/qdt_file.hpp"
#include "jex_test/qdt_files.hpp"
#include "jex_test/sim_port.hpp"

namespace {

using namespace jex;
using jex_test::ProgramBytes;
using jex_test::SimPort;

// A program download in a private folder.
struct ProgramQdt {
    // folder is declared before path, so it is built first and folder.Path() is valid when path is
    // set.
    ProgramQdt(const std::string& image, const std::string& data, const std::string& further)
        : path(jex_test::WriteProgramQdt(folder.Path(), image, data, further)) {}
    platform::PrivateTempFolder folder;
    std::string path;
};

// Expected layout: the name line and the second line, each ending in CRLF, then the body length in
// two bytes, then the body checksum in two bytes, high byte first in both, and finally the header
// bytes. With header length byte 0x10 and 5 body bytes, the 17-byte header moves to the end and
// the length bytes are 0x00 0x05.
TEST(ProgramFiles, FileMessageLayout) {
    std::string bytes = ProgramBytes(0x10, 5, 'a');
    std::string message = ProgramFileMessage("PFILE:GAME.BAS", "Game", bytes);
    // The body is whatever follows the 17 header bytes.
    const std::string body = bytes.substr(17);
    std::string expected = "PFILE:GAME.BAS\r\nGame\r\n";
    expected += std::string("\x00\x05", 2);
    // The checksum covers the body only, not the header.
    const uint16_t sum = Checksum16(body);
    expected.push_back(static_cast<char>(sum >> 8));
    expected.push_back(static_cast<char>(sum & 0xFF));
    expected += bytes.substr(0, 17);
    EXPECT_EQ(message, expected) << "a header length byte 0x10 makes a 17-byte header at the end";
}

// The parameter is the path mode.
class ProgramTransfer : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTransfer, ImageDataFileAndFurtherFileInChunks) {
    const std::string image = ProgramBytes(0x10, 5000, 'a');  // chunks 2048, 2048, 904
    const std::string data = ProgramBytes(3, 2 * 2048, 'k');  // exactly two chunks
    const std::string further = ProgramBytes(0, 0, 'x');      // header only: no chunk
    ProgramQdt qdt(image, data, further);
    qdt::CQdtFile file(qdt.path);
    ASSERT_TRUE(file.Read());
    // gx2 is an organizer with program support.
    SimPort s({"--personality", "gx2"}, GetParam());
    ASSERT_TRUE(s.Connect());
    // Starts as true, so the test can see SendProgramFiles clear it.
    bool sameFile = true;
    EXPECT_EQ(s.port.SendProgramFiles(file, &sameFile), 1);
    EXPECT_FALSE(sameFile);
    // The test sends the reset itself, to end the exchange before the simulator stops.
    EXPECT_TRUE(s.port.Reset());
    simkit::Json record = s.sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    const simkit::Json& files = record["program_files"];
    // The image, data and further files arrive in that order, under the names WriteProgramQdt
    // gives them.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["name"].AsString(), "PFILE:GAME.BAS");
    EXPECT_EQ(files[0]["second_line"].AsString(), "Game");
    EXPECT_EQ(files[0]["body_length"].AsInt(), 5000);
    ASSERT_EQ(files[0]["chunks"].size(), 3u);
    EXPECT_EQ(files[0]["chunks"][2].AsInt(), 904);
    // The simulator confirms the checksum in the message against the body it received.
    EXPECT_TRUE(files[0]["checksum_verified"].AsBool());
    EXPECT_EQ(files[1]["name"].AsString(), "DFILE:levels.dat");
    EXPECT_EQ(files[1]["second_line"].AsString(), "");
    ASSERT_EQ(files[1]["chunks"].size(), 2u) << "a body of 2 x 2048 bytes is two chunks, no empty third";
    EXPECT_EQ(files[2]["name"].AsString(), "NFILE:readme.txt");
    EXPECT_EQ(files[2]["chunks"].size(), 0u);
    EXPECT_TRUE(s.Messages().empty());
}

TEST_P(ProgramTransfer, SameFileResetsAndSaysSo) {
    ProgramQdt qdt(ProgramBytes(2, 100, 'a'), ProgramBytes(2, 10, 'b'), ProgramBytes(2, 10, 'c'));
    qdt::CQdtFile file(qdt.path);
    ASSERT_TRUE(file.Read());
    // The second file, levels.dat, clashes with one the simulator reports as present.
    SimPort s({"--personality", "gx2", "--same-file=levels.dat"}, GetParam());
    ASSERT_TRUE(s.Connect());
    // Starts as false, so the test can see it set.
    bool sameFile = false;
    // A clash returns 0, not -1, and the exchange still ends with WSYS RESET.
    EXPECT_EQ(s.port.SendProgramFiles(file, &sameFile), 0);
    EXPECT_TRUE(sameFile);
    simkit::Json record = s.sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    const simkit::Json& commands = record["commands"];
    ASSERT_GT(commands.size(), 0u);
    EXPECT_EQ(commands[commands.size() - 1]["text"].AsString(), "WSYS RESET");
    std::vector<std::string> messages = s.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Same file exists!"), std::string::npos);
    // The message is owned by the main window.
    EXPECT_NE(messages[0].find("owner=main"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ProgramTransfer, ::testing::Values(kDocking, kInfrared),
                         [](const auto& info) { return info.param == kDocking ? "Docking" : "Infrared"; });

// gx1 has no program support, and it answers NG to the program send.
TEST(ProgramTransferRefused, OrganizerWithoutProgramsAnswersNg) {
    ProgramQdt qdt(ProgramBytes(2, 100, 'a'), ProgramBytes(2, 10, 'b'), ProgramBytes(2, 10, 'c'));
    qdt::CQdtFile file(qdt.path);
    ASSERT_TRUE(file.Read());
    SimPort s({"--personality", "gx1"}, kDocking);
    ASSERT_TRUE(s.Connect());
    bool sameFile = false;
    EXPECT_EQ(s.port.SendProgramFiles(file, &sameFile), -1) << "WBAS SEND refused: reported as a failed command";
    EXPECT_EQ(s.Messages().size(), 1u);
}

}  // namespace
