// Child processes: posix_spawn, standard files, waits and exit codes.
#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace platform {
namespace {

// A child killed by signal 9 gives 128 + 9 = 137, as shells report it; any other status gives 255.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

// Undoes the ownership of a spawn attribute object on every path out of Start.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

std::optional<Process> Process::Start(const std::vector<std::string>& argv, std::string* error) {
    return Start(argv, StandardFiles{}, error);
}

std::optional<Process> Process::Start(const std::vector<std::string>& argv, const StandardFiles& files,
                                      std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return std::nullopt;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    // The pointers point into argv's strings, which outlive the posix_spawn call; the list ends
    // with the null that posix_spawn needs.
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    // The child gets standard input, output and error only; an open serial port or log file
    // of this process must not stay held by it.
    FileActions fileActions;
    const int outputFlags = O_WRONLY | O_CREAT | O_TRUNC;
    // An empty name leaves that descriptor inherited from this process; output files are
    // truncated, and new ones are created with mode 0600.
    if (!files.input.empty())
        posix_spawn_file_actions_addopen(&fileActions.actions, 0, files.input.c_str(), O_RDONLY, 0);
    if (!files.output.empty())
        posix_spawn_file_actions_addopen(&fileActions.actions, 1, files.output.c_str(), outputFlags, 0600);
    if (!files.error.empty())
        posix_spawn_file_actions_addopen(&fileActions.actions, 2, files.error.c_str(), outputFlags, 0600);
    posix_spawn_file_actions_addclosefrom_np(&fileActions.actions, 3);

    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    int result = posix_spawn(&pid, argv[0].c_str(), &fileActions.actions, nullptr, arguments.data(), environ);
    if (result != 0) {
        if (error) *error = argv[0] + ": " + std::strerror(result);
        return std::nullopt;
    }
    return Process(pid);
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
    other.exitCode_.reset();
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The old child moves into a local whose destructor reaps it if it has already ended.
        Process old(std::move(*this));
        pid_ = other.pid_;
        exitCode_ = other.exitCode_;
        other.pid_ = -1;
        other.exitCode_.reset();
    }
    return *this;
}

Process::~Process() {
    // Reaps only a child that has already ended; a running one is left without waiting.
    if (pid_ > 0 && !exitCode_) PollExitCode();
}

int Process::Wait() {
    if (exitCode_) return *exitCode_;
    if (pid_ <= 0) return 255;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    // A failed waitpid, such as for a child already reaped elsewhere, is cached as 255.
    exitCode_ = result == pid_ ? ExitCodeOf(status) : 255;
    return *exitCode_;
}

std::optional<int> Process::PollExitCode() {
    if (exitCode_) return exitCode_;
    // Without a child, 255 is returned and nothing is cached.
    if (pid_ <= 0) return 255;
    int status = 0;
    pid_t result = ::waitpid(pid_, &status, WNOHANG);
    // 0 means the child is still running, so nothing is cached and a later call tries again.
    if (result == 0) return std::nullopt;
    exitCode_ = result == pid_ ? ExitCodeOf(status) : 255;
    return exitCode_;
}

void Process::AwaitEnd() const {
    if (pid_ <= 0) return;
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so Wait or PollExitCode can still collect its code
    // afterwards.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
}

void Process::Kill() {
    // A reaped child's id may belong to another process by now.
    if (pid_ > 0 && !exitCode_) ::kill(pid_, SIGKILL);
}

}  // namespace platform
