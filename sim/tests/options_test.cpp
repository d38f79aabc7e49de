// The organizer's command line: what it accepts and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.hpp"

using namespace sim;

namespace {

// Puts the program name in front as argv[0]. ParseOptions gets argc, so no trailing null pointer
// is added. Stderr is captured and thrown away, so refusal messages stay out of the test output,
// and the help flag is ignored.
bool Parse(std::vector<std::string> args, Options& out) {
    args.insert(args.begin(), "organizer-sim");
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (auto& arg : args) argv.push_back(arg.data());
    bool help = false;
    testing::internal::CaptureStderr();
    bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), out, help);
    testing::internal::GetCapturedStderr();
    return ok;
}

TEST(Options, RefusesWhatItCannotPlay) {
    const std::vector<std::vector<std::string>> refused = {
        {"--personality", "nt999"},
        {"--fault", "lightning"},
        {"--fault", "busy:0"},
        {"--seed", "0x0300:01"},  // a memo needs its two texts
        {"--seed", "0x0400:01"},  // no such application
        {"--clock", "2000123123595"},
        {"--personality", "gx1", "--system-info-kind", "needs-update"},
        {"--unlock-code", "TOOLONG8"},
        {"--model", "0x10000"},
        {"--announce-ms", "0"},
        {"--pace=fast"},
        {"--record"},
    };
    // A fresh Options for each row, so one row's partial parse cannot affect the next.
    for (const auto& args : refused) {
        Options options;
        // Only the first two words are printed, which is enough to tell the rows apart.
        EXPECT_FALSE(Parse(args, options)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

// announceMs depends on the personality: 500 with no options, 250 for dm126 and 1000 for gx2 on
// infrared.
TEST(Options, DefaultsFollowThePersonality) {
    Options rv;
    ASSERT_TRUE(Parse({}, rv));
    EXPECT_EQ(rv.announceMs, 500);
    Options docking;
    ASSERT_TRUE(Parse({"--personality", "dm126"}, docking));
    EXPECT_EQ(docking.announceMs, 250);
    Options infrared;
    // Both the --name=value form and a bare --same-file are accepted; the bare form turns
    // sameFileAll on.
    ASSERT_TRUE(Parse({"--personality=gx2", "--path=infrared", "--pace=38400", "--same-file", "--fault", "garbage:3"},
                      infrared));
    EXPECT_EQ(infrared.announceMs, 1000);
    EXPECT_EQ(infrared.paceRate, 38400u);
    EXPECT_TRUE(infrared.sameFileAll);
    // garbage:3 fires on the third event only, not on the second.
    EXPECT_TRUE(infrared.faults.Fires(FaultKind::Garbage, 3));
    EXPECT_FALSE(infrared.faults.Fires(FaultKind::Garbage, 2));
    EXPECT_EQ(JexClass(infrared.personality), 2);
}

}  // namespace
