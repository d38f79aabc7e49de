// dlopen-based shared libraries and module paths.
#include "platform/dynlib.hpp"

#include "platform/paths.hpp"

#include <dlfcn.h>
#include <filesystem>
#include <sys/auxv.h>
#include <utility>

namespace platform {

// Closes the library, if one is loaded, so that a handle never outlives its object.
SharedLibrary::~SharedLibrary() {
    Unload();
}

// The moved-from object is left with no handle, so its destructor does not close the library now
// owned here.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this check, Unload would close the very handle that is then kept.
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool SharedLibrary::Load(const std::string& pathOrName) {
    // A loaded library is closed before the new one is opened; after a failure the object holds
    // none.
    Unload();
    error_.clear();
    if (pathOrName.empty()) {
        error_ = "no library name given";
        return false;
    }
    // RTLD_NOW resolves every reference at load, so a missing one fails here rather than at a
    // later call; RTLD_LOCAL keeps its symbols from resolving libraries loaded later.
    handle_ = ::dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        error_ = reason != nullptr ? reason : pathOrName + ": cannot be loaded";
        return false;
    }
    return true;
}

void SharedLibrary::Unload() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    error_.clear();
    if (handle_ == nullptr) {
        error_ = "no library loaded";
        return nullptr;
    }
    ::dlerror();
    // dlerror was called just before to clear any earlier error, so the one read below belongs to
    // this lookup.
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) {
        const char* reason = ::dlerror();
        error_ = reason != nullptr ? reason : std::string(name) + ": no such entry point";
    }
    return address;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    // The main program is reported by the name it was started with; ask the kernel instead.
    Dl_info program{};
    // AT_PHDR points into the main program, so equal base addresses mean the address lies in the
    // program itself.
    const void* programHeaders = reinterpret_cast<const void*>(::getauxval(AT_PHDR));
    if (::dladdr(programHeaders, &program) != 0 && program.dli_fbase == info.dli_fbase) {
        std::error_code error;
        std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
        if (!error) return exe;
    }
    if (info.dli_fname[0] == '\0') return {};
    return FullPath(info.dli_fname);
}

}  // namespace platform
