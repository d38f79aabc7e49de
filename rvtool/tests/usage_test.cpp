// The command line and the application names.
#include <gtest/gtest.h>

#include "loadstate/applications.hpp"
#include "command_line.hpp"

using namespace rvtool;
using namespace loadstate;

namespace {

// Options come both before and after the command; "--wait=5" and "-o out.vcf" show the joined and
// the separate value forms.
TEST(CommandLine, OptionsInAnyOrderAndUsageErrors) {
    std::string error;
    auto parsed =
        ParseCommandLine({"--port", "/dev/ttyUSB0", "export", "contacts", "-o", "out.vcf", "--wait=5"}, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->command, "export");
    EXPECT_EQ(parsed->operands, std::vector<std::string>{"contacts"});
    EXPECT_EQ(parsed->port, "/dev/ttyUSB0");
    EXPECT_EQ(parsed->output, "out.vcf");
    EXPECT_EQ(parsed->waitSeconds, 5u);

    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* errorPart;
    };
    // Each case must be refused, and its error must contain the given part; the reason text labels
    // any failure.
    const Case cases[] = {
        {"nothing to do", {}, "no command"},
        {"a command rvtool does not have", {"format"}, "unknown command"},
        {"an option rvtool does not have", {"info", "--colour"}, "unknown option"},
        {"a value missing at the end", {"backup", "-o"}, "needs a value"},
        {"a wait of no seconds", {"info", "--wait", "0"}, "--wait"},
        {"a wait that is no number", {"info", "--wait=soon"}, "--wait"},
        {"a user interface the back-ends lack", {"info", "--ui=desktop"}, "user interface"},
        {"a recording without a file name", {"info", "--record="}, "--record needs a file name"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseCommandLine(c.args, &error)) << c.why;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.why << ": " << error;
    }
}

// Names are matched regardless of case; numbers may be hexadecimal or decimal ("768" is 0x0300);
// and a code inside an application's range maps to that application's kind, as 0x0201 does to
// Contacts.
TEST(Applications, NamesAndCodes) {
    EXPECT_EQ(ParseApplication("Contacts")->code, 0x0200);
    EXPECT_EQ(ParseApplication("schedule")->code, 0x0110);
    EXPECT_EQ(ParseApplication("anniversaries")->code, 0x3800);
    EXPECT_EQ(ParseApplication("memos")->code, 0x0300);
    EXPECT_EQ(ParseApplication("0x0201")->kind, AppKind::Contacts);
    EXPECT_EQ(ParseApplication("768")->code, 0x0300);
    EXPECT_EQ(ParseApplication("0x3100")->kind, AppKind::Other);
    // The test treats 0x0400 as having no record table on the link, so it is refused like an
    // unknown name.
    EXPECT_FALSE(ParseApplication("0x0400")) << "no record table on the link";
    EXPECT_FALSE(ParseApplication("notes"));
    // A minus sign is refused, so codes are never negative.
    EXPECT_FALSE(ParseApplication("-0x300"));
}

}  // namespace
