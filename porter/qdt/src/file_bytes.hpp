#pragma once
// Whole-file reads and writes for the QDT reader.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qdt {

struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

// Reads a whole regular file of at most 2 GiB - 1 bytes (the largest length the records hold).
bool ReadFileBytes(const std::string& path, FileBytes& out);

// Creates or truncates path and writes bytes into it; true when all of them were written.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace qdt
