#pragma once
// Keeps C++ exceptions inside the libraries: an exported C function runs its body through a
// shield, and whatever the body throws becomes a failure result and a last-error code.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/lasterror.hpp"

namespace platform {

// What escaped the body.
enum class Escape { OutOfMemory, Internal };

// The codes a library reports for an escape.
struct EscapeCodes {
    uint32_t outOfMemory;
    uint32_t internal;
    constexpr uint32_t For(Escape escape) const { return escape == Escape::OutOfMemory ? outOfMemory : internal; }
};

namespace detail {
// Throws the escape a test asked for (see ThrowInNextShield); otherwise does nothing.
__attribute__((visibility("default"))) void EnterShield();
}  // namespace detail

// Runs `body`; when it throws, returns onEscape(what escaped) instead. onEscape must not
// throw (it records the failure and produces the failure result).
template <class Body, class OnEscape>
auto Shield(Body&& body, OnEscape&& onEscape) noexcept -> decltype(body()) {
    try {
        detail::EnterShield();
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return onEscape(Escape::OutOfMemory);
    } catch (...) {
        return onEscape(Escape::Internal);
    }
}

// Runs `body`; when it throws, note(code) records the library's code for what escaped (in
// the thread's last error, a port, a connection) and the result is `failed`, when given, or
// else value-initialised (0, null; nothing for a void body). note must not throw.
template <class Body, class Note, class... Failed>
auto ShieldedWith(EscapeCodes codes, Note&& note, Body&& body, Failed... failed) noexcept
    -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    static_assert(sizeof...(Failed) <= 1, "one failure result at most");
    return Shield(std::forward<Body>(body), [&](Escape escape) noexcept -> Result {
        note(codes.For(escape));
        if constexpr (sizeof...(Failed) == 1)
            return Result(failed...);
        else if constexpr (!std::is_void_v<Result>)
            return Result{};
    });
}

// The common case: the code becomes the thread's last error.
template <class Body, class... Failed>
auto Shielded(EscapeCodes codes, Body&& body, Failed... failed) noexcept -> std::invoke_result_t<Body&> {
    return ShieldedWith(
        codes, [](uint32_t code) noexcept { PlatformSetLastError(code); }, std::forward<Body>(body), failed...);
}

namespace testing {
// Makes the `skip`+1-th shield entered on this thread from now on throw `escape` before its
// body runs (std::bad_alloc for OutOfMemory). Tests use it to prove the shields hold.
__attribute__((visibility("default"))) void ThrowInNextShield(Escape escape, unsigned skip = 0);
}  // namespace testing

}  // namespace platform
