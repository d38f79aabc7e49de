#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace qdt_test {

using platform_test::ReadAll;
using platform_test::WriteAll;

inline std::string Fixture(const std::string& name) {
    return std::string(QDT_FIXTURES) + "/" + name;
}

// Lines joined with CR LF after each.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// A private folder, removed with its contents, with files and subfolders written into it.
class TempFolder {
public:
    const std::string& Path() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.Path() + "/" + name; }
    // A fresh file each time: rewriting a truncated file makes ext4 flush it on close,
    // which would make the damage corpus take minutes.
    std::string Write(const std::string& name, std::string_view bytes) const {
        std::error_code ignored;
        std::filesystem::remove(File(name), ignored);
        WriteAll(File(name), std::string(bytes));
        return File(name);
    }

private:
    platform::PrivateTempFolder folder_;
};

}  // namespace qdt_test
