// Whole-file reads and writes for the QDT reader.
#include "file_bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace qdt {

bool ReadFileBytes(const std::string& path, FileBytes& out) {
    // Only regular files: a FIFO or device given as a QDT file would block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) return false;
    in.seekg(0, std::ios::beg);
    const auto size = static_cast<std::size_t>(length);
    auto data = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
    in.read(data.get(), static_cast<std::streamsize>(size));
    // A file that shrank meanwhile is what it is now; a read error is a failure.
    if (in.bad()) return false;
    out.data = std::move(data);
    out.size = static_cast<std::size_t>(in.gcount());
    return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace qdt
