#pragma once
// Runs tools and the installed programs for the tests of the installed and the packaged
// suite: a tool's output, and a Load with the installed programs alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform_test/support.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace installed {

// Standard output and error together, written to the log file on the way; nothing (and a
// test failure) when the program could not start or did not end with status 0.
inline std::optional<std::string> Output(const std::vector<std::string>& argv, const std::string& log) {
    std::string error;
    auto process = platform::Process::Start(argv, platform::StandardFiles{"/dev/null", log, log}, &error);
    if (!process) {
        ADD_FAILURE() << argv[0] << " did not start: " << error;
        return std::nullopt;
    }
    const int status = process->Wait();
    std::string output = platform_test::ReadAll(log);
    if (status != 0) {
        ADD_FAILURE() << argv[0] << " ended with " << status << ": " << output;
        return std::nullopt;
    }
    return output;
}

// The words of a tool's answer (pkg-config's flags), as separate arguments.
inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The installed "download --load" of a one-card vCard into the simulated RV organizer: the
// card arrives, and no temporary file is left.
inline void ExpectLoadsACard(const std::filesystem::path& download) {
    e2e::Session session;
    const std::string card = session.Scratch("people.vcf");
    platform_test::WriteAll(card, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nEND:VCARD\r\n");
    simkit::SimProcess organizer({"--personality", "rv"});
    const e2e::ProgramRun run = session.Start(download.string(), {"--load", "--port", organizer.Device(), card});
    const simkit::Json record = organizer.Stop();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("Download Complete"), std::string::npos) << run.errors;
    EXPECT_EQ(record["records"].size(), 1u);
    EXPECT_EQ(e2e::TemporaryQdtFiles(session.TempFolder()), std::vector<std::string>{});
}

}  // namespace installed
