#pragma once
// Loading shared libraries and looking up their entry points.
#include <string>

namespace platform {

// A shared library loaded with dlopen; unloaded when the object is destroyed.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads by path (or by name, searched the usual way). False on failure; Error() says why.
    bool Load(const std::string& pathOrName);
    void Unload();
    bool Loaded() const { return handle_ != nullptr; }
    // Entry point by name; null when missing (Error() says why).
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    mutable std::string error_;
};

// Path of the shared library (or program) that contains the given address; empty if unknown.
std::string ModulePathOf(const void* address);

}  // namespace platform
