#pragma once
// Waiting on the user-interface thread for a child process to end while the window stays
// alive, with Cancel ending the child.
#include <functional>
#include <optional>

#include "jex/jex_timings.hpp"
#include "platform/process.hpp"
#include "ui/ui.hpp"

namespace jex {

// Runs the user interface's loop (posted work, timers, input) until the child ends, and
// asks cancelRequested every kJexTimings.converterCancelLookMs (the child's end wakes it at
// once) and once more at the end. Returns the child's exit code; nothing when cancelRequested
// answered true, in which case the child has been killed. The child is reaped on every way
// out, also when the loop throws. While the wait runs, a signal that ends this process is
// passed on to the child (platform::ForwardSignalsTo).
std::optional<int> AwaitChild(ui::Ui& ui, platform::Process& child, const std::function<bool()>& cancelRequested);

}  // namespace jex
