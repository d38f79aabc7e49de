#pragma once
// Ctrl-C while a transfer runs cancels it instead of ending the program. While a guard
// exists, SIGINT only raises a flag that the open progress dialogs read.
namespace ui::detail {

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// True once SIGINT arrived while a guard existed; reading it clears it.
bool TakeInterrupt();

}  // namespace ui::detail
