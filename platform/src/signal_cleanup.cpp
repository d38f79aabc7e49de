// Removes registered files on SIGINT/SIGTERM/SIGHUP and passes the signal to a child.
#include "platform/signal_cleanup.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSlots = 16;
constexpr size_t kPathLimit = 4096;
constexpr char kParentVariable[] = "ORGANIZER_END_WITH_PARENT";
// How long the handler waits for the child it passed the signal on to.
constexpr int kChildEndMs = 2000;

// The handler may read these at any moment, so they are fixed arrays, never reallocated.
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    char path[kPathLimit] = {};
};
std::array<Slot, kSlots> slots;
std::atomic<pid_t> forwardTo{0};
std::atomic<bool> installed{false};
// While a child is being started (StartingChild), a signal is kept here and handled after.
std::atomic<bool> childStarting{false};
std::atomic<int> heldSignal{0};
struct termios savedTerminal {};
bool terminalSaved = false;

// A flat folder's entries through the raw system call: opendir may allocate, which a
// signal handler must not.
void RemoveFolderEntries(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long count = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (count <= 0) break;
        for (long at = 0; at < count;) {
            struct Entry {
                ino64_t inode;
                off64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
            const char* name = entry->name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
            at += entry->length;
        }
    }
    ::close(fd);
}

// The child may still be writing into a folder this handler removes (the box converter into
// the downloader's private folder): its own handler cleans up first, then the folder goes.
// Bounded, so a child that ignores the signal cannot hold the process.
void AwaitChildEnd(pid_t child) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (fd < 0) return;
    pollfd ended{fd, POLLIN, 0};
    while (::poll(&ended, 1, kChildEndMs) < 0 && errno == EINTR) {}
    ::close(fd);
}

void OnSignal(int signal) {
    if (childStarting.load()) {
        heldSignal.store(signal);
        return;
    }
    const int savedErrno = errno;
    const pid_t child = forwardTo.load();
    if (child > 0 && ::kill(child, signal) == 0) AwaitChildEnd(child);
    for (Slot& slot : slots) {
        if (!slot.ready.load()) continue;
        if (::unlink(slot.path) != 0 && (errno == EISDIR || errno == EPERM)) {
            RemoveFolderEntries(slot.path);
            ::rmdir(slot.path);
        }
    }
    if (terminalSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    errno = savedErrno;
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void InstallSignalCleanup() {
    if (installed.exchange(true)) return;
    terminalSaved = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kSignals) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        // A signal the caller's parent asked to ignore (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

RemoveOnSignal::RemoveOnSignal(const std::string& path) {
    if (path.empty() || path.size() >= kPathLimit) return;
    for (size_t i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].ready.store(true);
        slot_ = static_cast<int>(i);
        return;
    }
}

RemoveOnSignal::~RemoveOnSignal() {
    if (slot_ < 0) return;
    slots[static_cast<size_t>(slot_)].ready.store(false);
    slots[static_cast<size_t>(slot_)].used.store(false);
}

void ForwardSignalsTo(pid_t child) {
    forwardTo.store(child);
}

StartingChild::StartingChild() {
    childStarting.store(true);
}

StartingChild::~StartingChild() {
    childStarting.store(false);
    const int signal = heldSignal.exchange(0);
    if (signal != 0) ::raise(signal);
}

void EndWithParentWhenAsked() {
    const char* value = std::getenv(kParentVariable);
    if (value == nullptr) return;
    const pid_t parent = static_cast<pid_t>(std::atol(value));
    ::unsetenv(kParentVariable);
    if (parent <= 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before the request was made.
    if (::getppid() != parent) ::raise(SIGTERM);
}

void SetEndWithParent() {
    ::setenv(kParentVariable, std::to_string(::getpid()).c_str(), 1);
}

}  // namespace platform
