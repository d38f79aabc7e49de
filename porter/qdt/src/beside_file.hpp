#pragma once
// Finding a file that a program download names, beside its QDT file and nowhere else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdt {

struct BesideFile {
    std::string path;    // folder and name, as the sender opens it
    std::uint64_t size;  // bytes
};

// A regular file named by a QDT file's program list, in the QDT file's folder (with a trailing
// separator) or below it. Absolute names, ".." components and names whose resolved path leaves
// the folder (through a symbolic link) count as missing, so that a QDT file cannot have
// another file of the user's sent to the organizer.
std::optional<BesideFile> FindBesideFile(const std::string& folder, std::string_view name);

}  // namespace qdt
