#pragma once
// Runs a tool or an installed program to its end and takes its output, for the tests of the
// installed and packaged suite.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform_test/support.hpp"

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

}  // namespace installed
