// The fed pseudo-terminal line and its clock behind the JEX fuzz targets.
#include "jex_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "shell_fixture.hpp"
#include "targets.hpp"

namespace fuzz {

namespace {

// Small enough that the line discipline always takes a whole piece.
constexpr std::size_t kPiece = 512;
// A wait without a limit still lets virtual time pass.
constexpr std::uint32_t kUnlimitedStepMs = 1000;
// Once the input is spent the line stays silent for good: the first wait for it lets an hour
// pass, longer than any wait of the port, so every deadline running ends at once instead of
// after thousands of short waits.
constexpr std::uint32_t kSilenceMs = 60u * 60u * 1000u;

}  // namespace

// The clock of the bench: virtual time that moves only when the port waits and nothing is
// left to read, and the feeding of the line.
class JexLineClock final : public platform::Clock {
public:
    JexLineClock(platform::PseudoTerminal& pty, int slave) : pty_(pty), slave_(slave) {
        struct stat info {};
        Check(fstat(slave_, &info) == 0, "the line's device is there");
        device_ = info.st_rdev;
    }

    void Reset(std::string_view bytes) {
        pending_ = bytes;
        fed_ = 0;
        written_.clear();
        now_ = 1000;
    }
    const std::string& Written() {
        Collect();
        return written_;
    }
    std::size_t Fed() const { return fed_; }

    std::uint32_t TickMs() override { return now_; }
    void SleepMs(std::uint32_t ms) override {
        Collect();
        now_ += ms;
    }
    int Poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
        for (;;) {
            Collect();
            const int ready = ::poll(fds, count, 0);
            if (ready != 0 || timeoutMs == 0) return ready;
            if (WaitsForLine(fds, count)) {
                if (Feed()) continue;
                now_ += kSilenceMs;
                return 0;
            }
            now_ += timeoutMs < 0 ? kUnlimitedStepMs : static_cast<std::uint32_t>(timeoutMs);
            return 0;
        }
    }

private:
    // Whether the wait is for input on the port's line (not a drain, a pause or a wake).
    bool WaitsForLine(const pollfd* fds, nfds_t count) const {
        for (nfds_t i = 0; i < count; ++i) {
            struct stat info {};
            if ((fds[i].events & POLLIN) && fstat(fds[i].fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                info.st_rdev == device_)
                return true;
        }
        return false;
    }
    // Puts the next piece on the line and waits until the port's side can read all of it.
    bool Feed() {
        if (fed_ == pending_.size()) return false;
        int before = 0;
        Check(ioctl(slave_, FIONREAD, &before) == 0, "the line's queue can be read");
        const std::size_t size = std::min(kPiece, pending_.size() - fed_);
        Check(pty_.Send(pending_.data() + fed_, size), "the organizer's bytes go onto the line");
        fed_ += size;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            int queued = 0;
            Check(ioctl(slave_, FIONREAD, &queued) == 0, "the line's queue can be read");
            if (static_cast<std::size_t>(queued) >= static_cast<std::size_t>(before) + size) return true;
            Check(std::chrono::steady_clock::now() < limit, "the line delivers what was sent");
            std::this_thread::yield();
        }
    }
    // Takes what the port wrote, so that its writes never block.
    void Collect() {
        char buffer[4096];
        for (;;) {
            pollfd pfd{pty_.MasterFd(), POLLIN, 0};
            if (::poll(&pfd, 1, 0) != 1 || !(pfd.revents & POLLIN)) return;
            const ssize_t got = ::read(pty_.MasterFd(), buffer, sizeof buffer);
            if (got <= 0) return;
            written_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    platform::PseudoTerminal& pty_;
    int slave_;
    dev_t device_ = 0;
    std::string pending_;
    std::size_t fed_ = 0;
    std::string written_;
    std::uint32_t now_ = 1000;
};

struct JexBench::State {
    platform::PseudoTerminal pty;
    platform_test::ScopedEnv device{"COM1_DEVICE", pty.DevicePath()};
    porter_test::ShellFixture shell;
    int slave = -1;
    std::unique_ptr<JexLineClock> clock;
    std::unique_ptr<jex::CJexPort> port;
};

JexBench& JexBench::Get() {
    static JexBench bench;
    return bench;
}

JexBench::JexBench() : state_(std::make_unique<State>()) {
    State& s = *state_;
    Check(s.pty.Valid(), "a pseudo-terminal");
    s.slave = ::open(s.pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    Check(s.slave >= 0, "the line's device opens");
    s.clock = std::make_unique<JexLineClock>(s.pty, s.slave);
    s.shell.OpenMainForm();
    s.port = std::make_unique<jex::CJexPort>(s.shell.Ui());
}

JexBench::~JexBench() {
    state_->port.reset();
    if (state_->slave >= 0) ::close(state_->slave);
}

jex::CJexPort& JexBench::Begin(int mode, std::string_view organizerBytes) {
    State& s = *state_;
    // Nothing of the last run stays on the line.
    ::tcflush(s.slave, TCIOFLUSH);
    s.clock->Reset(organizerBytes);
    platform::SetClock(s.clock.get());
    Check(s.port->OpenForJex(1, mode, "Downloader"), "the port opens on the line");
    return *s.port;
}

void JexBench::End() {
    state_->port->Close();
    platform::SetClock(nullptr);
}

const std::string& JexBench::Written() {
    return state_->clock->Written();
}

std::size_t JexBench::Fed() const {
    return state_->clock->Fed();
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return true;
}

}  // namespace fuzz
