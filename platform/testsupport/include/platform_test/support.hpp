#pragma once
// Helpers for the suite's tests (CMake target platform_test_support): a scoped environment
// variable, a private home for settings and logs, whole-file reads and writes, and the number
// fields of a transcript line.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tempfiles.hpp"

namespace platform_test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// HOME, XDG_CONFIG_HOME and XDG_STATE_HOME in a private temporary folder for the object's
// life, so that settings and logs never touch the user's own. Settings files then live in
// ConfigFolder() (created on demand by the first write).
class ScopedHome {
public:
    ScopedHome()
        : home_("HOME", folder_.Path()),
          config_("XDG_CONFIG_HOME", folder_.Path() + "/config"),
          state_("XDG_STATE_HOME", folder_.Path() + "/state") {}
    const std::string& Path() const { return folder_.Path(); }
    std::string ConfigFolder() const { return folder_.Path() + "/config/porter"; }
    std::string StateFolder() const { return folder_.Path() + "/state/porter"; }

private:
    platform::PrivateTempFolder folder_;
    ScopedEnv home_;
    ScopedEnv config_;
    ScopedEnv state_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Bytes as upper-case hexadecimal digits, two per byte (as organizer-sim takes and records them).
inline std::string HexText(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

// A number field (key=N) of a user-interface transcript line; -1 when the line has none.
inline long TranscriptNumber(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 2));
}

}  // namespace platform_test
