#pragma once
// What a process puts right when SIGINT, SIGTERM or SIGHUP ends it: temporary files and
// private folders removed, the signal passed on to a child, the terminal's settings back.
#include <string>
#include <sys/types.h>

namespace platform {

// Installs the handler for SIGINT, SIGTERM and SIGHUP (once; later calls do nothing) and
// keeps the settings of the terminal on standard input, put back when a signal ends the
// process. The handler does its work, then ends the process by the same signal.
void InstallSignalCleanup();

// While it lives, its path (a file, or a folder holding only files) is removed when one of
// those signals ends the process. Up to 16 at once; more are not covered.
class RemoveOnSignal {
public:
    explicit RemoveOnSignal(const std::string& path);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    int slot_ = -1;
};

// The child that receives the signal before this process ends; 0 for none. The handler
// waits for it to end (up to 2 s) before it removes the registered paths.
void ForwardSignalsTo(pid_t child);

// Around the start of a child that is to receive the signals: while it lives, a signal that
// would end this process waits, and is handled when it ends, by then passed on to the child
// named with Started. Without it, a signal in the moment between the child's start and
// ForwardSignalsTo would end this process and leave the child running.
class StartingChild {
public:
    StartingChild();
    ~StartingChild();
    StartingChild(const StartingChild&) = delete;
    StartingChild& operator=(const StartingChild&) = delete;

    void Started(pid_t child) { ForwardSignalsTo(child); }
};

// Started by a parent that set this (see SetEndWithParent): end when that parent goes.
// Call early in main.
void EndWithParentWhenAsked();
// Asks every child started from now on to end when this process goes.
void SetEndWithParent();

}  // namespace platform
