// Finding a file that a program download names, beside its QDT file and nowhere else.
#include "beside_file.hpp"

#include <filesystem>
#include <system_error>

namespace qdt {
namespace {

namespace fs = std::filesystem;

bool HasParentStep(std::string_view name) {
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = name.find('/', begin);
        const std::string_view part =
            name.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
        if (part == "..") return true;
        if (slash == std::string_view::npos) return false;
        begin = slash + 1;
    }
}

// True when inside lies strictly below folder; both are canonical.
bool IsBelow(const fs::path& inside, const fs::path& folder) {
    auto f = folder.begin();
    auto i = inside.begin();
    for (; f != folder.end(); ++f, ++i) {
        if (f->empty()) continue;  // the empty last element of a folder written with a trailing separator
        if (i == inside.end() || *i != *f) return false;
    }
    return i != inside.end();
}

}  // namespace

std::optional<BesideFile> FindBesideFile(const std::string& folder, std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos || HasParentStep(name))
        return std::nullopt;
    const fs::path path = fs::path(folder) / fs::path(name);
    std::error_code error;
    const fs::path realFolder = fs::canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path realFile = fs::canonical(path, error);
    if (error || !IsBelow(realFile, realFolder)) return std::nullopt;
    const fs::file_status status = fs::status(realFile, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(realFile, error);
    if (error) return std::nullopt;
    return BesideFile{path.lexically_normal().string(), size};
}

}  // namespace qdt
