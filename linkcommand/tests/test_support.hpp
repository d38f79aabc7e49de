#pragma once
// Shared pieces of the command library tests.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/tempfiles.hpp"

namespace ksctest {

// Points HOME and the XDG folders at a private folder so that no test touches the user's
// settings or logs.
class PrivateHome {
public:
    PrivateHome() {
        ::setenv("HOME", folder_.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_.Path() + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (folder_.Path() + "/state").c_str(), 1);
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    platform::PrivateTempFolder folder_;
};

inline void Link(const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
}

}  // namespace ksctest
