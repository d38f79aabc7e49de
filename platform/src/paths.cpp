// Program folder, full paths, the settings-file rule and the log folder.
#include "platform/paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// The folder name used under both the XDG config folder and the XDG state folder.
constexpr const char* kSuiteFolder = "porter";

// A lone "/" is kept as it is; "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path (relative values are
// ignored, as the XDG rules say), otherwise the fallback under the home folder.
std::string XdgFolder(const char* variable, const char* homeRelativeFallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
    return WithoutTrailingSlash(HomeFolder()) + "/" + homeRelativeFallback;
}

// Only a regular file counts; a folder of that name does not.
bool ExistsBesideProgram(std::string_view fileName) {
    struct stat info {};
    return ::stat((ProgramFolder() + "/" + std::string(fileName)).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string ProgramFolder() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the working folder is used instead.
    if (error) return FullPath(".");
    return WithoutTrailingSlash(exe.parent_path().string());
}

// Purely lexical, so symlinks are not resolved: "x/../y/" taken from /w gives /w/y.
std::string FullPath(std::string_view path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    std::string normal = absolute.lexically_normal().string();
    return WithoutTrailingSlash(normal.empty() ? std::string("/") : normal);
}

std::string SettingsFilePath(std::string_view fileName) {
    // A file beside the program wins; otherwise, with HOME=/h and no XDG_CONFIG_HOME, "a.ini"
    // gives /h/.config/porter/a.ini.
    if (ExistsBesideProgram(fileName)) return ProgramFolder() + "/" + std::string(fileName);
    return XdgFolder("XDG_CONFIG_HOME", ".config") + "/" + kSuiteFolder + "/" + std::string(fileName);
}

std::string LogFolder() {
    // The protocol logs follow the file that switches them on.
    if (ExistsBesideProgram("LogOutput.INI")) return ProgramFolder();
    // With no XDG_STATE_HOME set, this is $HOME/.local/state/porter.
    return StateHome() + "/" + kSuiteFolder;
}

std::string StateHome() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t position = 0;
    // Creates each prefix in turn: "/a/b" tries "" (skipped), then "/a", then "/a/b"; new folders
    // get mode 0700.
    while (position <= path.size()) {
        size_t slash = path.find('/', position);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        // EEXIST is also reported when a file holds the name, which the final check catches.
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        position = slash + 1;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
