// The test hook behind platform::Shield: a thread can ask that one of its next shields throw.
#include "platform/shield.hpp"

#include <stdexcept>

namespace {
// Per thread, so that a test's request never reaches a call on another thread. 0: nothing
// asked; otherwise the count of shields still to enter, plus one.
thread_local unsigned pendingShields = 0;
thread_local platform::Escape pendingEscape = platform::Escape::Internal;
}  // namespace

namespace platform {

namespace detail {
void EnterShield() {
    if (pendingShields == 0 || --pendingShields != 0) return;
    if (pendingEscape == Escape::OutOfMemory) throw std::bad_alloc();
    throw std::logic_error("escape requested by a test");
}
}  // namespace detail

namespace testing {
void ThrowInNextShield(Escape escape, unsigned skip) {
    pendingEscape = escape;
    pendingShields = skip + 1;
}
}  // namespace testing

}  // namespace platform
