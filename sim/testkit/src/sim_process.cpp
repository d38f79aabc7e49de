// Runs organizer-sim as a child process for a test and collects its record.
#include "simkit/sim_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn can hand the child the test's own environment, TMPDIR
// included.
extern char** environ;

namespace simkit {

// The path is fixed when this file is compiled, through the ORGANIZER_SIM_PATH macro; it is not
// looked up at run time.
std::string OrganizerSimPath() {
    return ORGANIZER_SIM_PATH;
}

// The steps run in a fixed order: make a private folder for the record, start the organizer with
// --record pointing into it, read the terminal path from the first line of its standard output,
// then open that terminal. Every failure after the spawn kills the child before throwing, so no
// process outlives a failed constructor.
SimProcess::SimProcess(const std::vector<std::string>& options) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/organizer-sim-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer that ends in a NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = buffer.data();
    recordPath_ = folder_ + "/record.json";

    // The argv pointers point into these strings, so args must stay alive until posix_spawn
    // returns.
    std::vector<std::string> args = {OrganizerSimPath(), "--record", recordPath_};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends are close-on-exec; the dup2 action gives the child a copy on stdout without that
    // flag. The parent closes its write end right after the spawn, so read returns 0 once the
    // child exits.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    // The first line the organizer prints is the terminal's path.
    std::string line;
    // The 20 seconds cover the whole line; each poll waits only for the time that is left.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.empty() || line.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        // The loop stops on time-out, a poll error, end of file or a failed read, and the check
        // below reports it.
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        if (::read(out[0], &c, 1) != 1) break;
        line.push_back(c);
    }
    ::close(out[0]);
    // A line with no newline counts as a failed start; any partial text goes into the message.
    if (line.empty() || line.back() != '\n') {
        Kill();
        throw std::runtime_error("organizer-sim did not start: " + line);
    }
    line.pop_back();
    device_ = line;
    // O_NONBLOCK keeps open from waiting on the line, and O_NOCTTY keeps the terminal from
    // becoming the test's controlling terminal. The descriptor stays open until the destructor.
    deviceHold_ = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (deviceHold_ < 0) {
        Kill();
        throw std::runtime_error("cannot open the organizer's terminal " + device_);
    }
}

// The child is killed and reaped before the terminal is closed and the folder with its record is
// removed; errors during removal are ignored.
SimProcess::~SimProcess() {
    Kill();
    if (deviceHold_ >= 0) ::close(deviceHold_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// SIGKILL followed by waitpid reaps the child, so no zombie is left. Setting pid_ to -1 makes
// later calls do nothing; status_ is not updated here.
void SimProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Returns the exit code, or 128 plus the signal number for a child ended by a signal; SIGTERM (15)
// gives 143. A time-out returns -1 and leaves pid_ set. Once the child has been reaped, later
// calls return the cached status_ straight away.
int SimProcess::WaitExit(int timeoutMs) {
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        // A child's end cannot be polled for without a descriptor; short steps are enough here.
        ::usleep(5000);
    }
}

// SIGTERM comes first so the organizer can write its record. If it has not exited within 10 s it
// is killed and this throws instead of returning a record. A process that has already ended goes
// straight to Record().
Json SimProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (WaitExit(10000) < 0) {
            ::kill(pid_, SIGKILL);
            WaitExit(10000);
            throw std::runtime_error("organizer-sim did not stop");
        }
    }
    return Record();
}

}  // namespace simkit
