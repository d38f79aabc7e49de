#pragma once
// Starting a program from an argument vector and waiting for its end.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Files for a child's standard input, output and error; an empty path inherits the
// parent's. Output files are created or truncated (mode 0600).
struct StandardFiles {
    std::string input;
    std::string output;
    std::string error;
};

// A child process started from an argument vector (no shell). The destructor does not
// kill the child; it reaps it if it has already ended.
class Process {
public:
    // argv[0] is the program path. On failure returns nothing and, when error is given,
    // a text saying why (the program could not be started: that is not an exit code).
    static std::optional<Process> Start(const std::vector<std::string>& argv, std::string* error = nullptr);
    static std::optional<Process> Start(const std::vector<std::string>& argv, const StandardFiles& files,
                                        std::string* error = nullptr);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Blocks until the child ends; its exit code (0..255; 128+signal when killed).
    int Wait();
    // The exit code when the child has ended, nothing while it still runs.
    std::optional<int> PollExitCode();
    // Blocks until the child has ended without reaping it: its exit code stays for Wait or
    // PollExitCode, and its process id cannot go to another process meanwhile. Made for a
    // watcher thread; the owning thread may call Kill while it blocks.
    void AwaitEnd() const;
    // Ends the child at once (SIGKILL), unless it has been reaped already.
    void Kill();
    pid_t Pid() const { return pid_; }

private:
    explicit Process(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

}  // namespace platform
