// Reading and writing the pseudo-terminal master with deadlines, stop signals and hang-ups.
#include "pty_line.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

#include "organizer_timings.hpp"

namespace sim {

namespace {

// Bytes taken in at once when the input is paced: small enough to keep the timing within a
// few byte times.
constexpr size_t kPacedInputBytes = 16;

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

constexpr auto kIdleQuiet = Millis(kOrganizerTimings.idleQuietMs);

// The real time a wait of `d` on the organizer's clock takes.
timespec ToTimespec(Clock::duration d) {
    if (d < Clock::duration::zero()) d = Clock::duration::zero();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::Real(d)).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

PtyLine::PtyLine(unsigned initialRate) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("grantpt/unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname_r");
    slavePath_ = name;
    // Holding the slave open keeps the line up while the PC's side is closed.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveHold_ < 0) Fail("open slave");
    if (!SetRawLine(slaveHold_, initialRate)) Fail("set line");

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) Fail("sigprocmask");
    signals_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) Fail("signalfd");
    lastActivity_ = Clock::now();
}

PtyLine::~PtyLine() {
    if (master_ >= 0) ::close(master_);
    if (slaveHold_ >= 0) ::close(slaveHold_);
    if (signals_ >= 0) ::close(signals_);
}

void PtyLine::SetPacing(bool on, unsigned fixedRate, int extraBits) {
    pacing_ = on;
    fixedRate_ = fixedRate;
    extraBits_ = extraBits;
}

LineSettings PtyLine::PcSettings() const {
    return ReadLineSettings(slaveHold_);
}

Clock::duration PtyLine::ByteTime() const {
    LineSettings line = PcSettings();
    unsigned rate = fixedRate_ ? fixedRate_ : line.rate;
    if (rate == 0) rate = 9600;
    int bits = 1 + line.dataBits + line.stopBits + (line.parity ? 1 : extraBits_);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1000000000LL * bits / rate));
}

void PtyLine::Send(const Bytes& bytes) {
    if (silenced_ || hungUp_ || bytes.empty()) return;
    if (outputPos_ == output_.size()) {
        output_.clear();
        outputPos_ = 0;
        nextDue_ = std::max(nextDue_, Clock::now());
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    WriteDue(Clock::now());
}

void PtyLine::WriteDue(TimePoint now) {
    if (hungUp_) return;
    size_t pending = output_.size() - outputPos_;
    if (pending == 0) return;
    size_t count = pending;
    Clock::duration byteTime{};
    if (pacing_) {
        byteTime = ByteTime();
        count = 0;
        TimePoint due = nextDue_;
        while (count < pending && due <= now) {
            ++count;
            due += byteTime;
        }
        if (count == 0) return;
    }
    ssize_t n = ::write(master_, output_.data() + outputPos_, count);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        Fail("write to line");
    }
    outputPos_ += static_cast<size_t>(n);
    if (pacing_) nextDue_ += byteTime * n;
    lastActivity_ = now;
    idleReported_ = false;
    if (outputPos_ == output_.size()) {
        output_.clear();
        outputPos_ = 0;
    }
}

void PtyLine::Take(const uint8_t* data, size_t size) {
    if (inputPos_ == input_.size()) {
        input_.clear();
        inputPos_ = 0;
    }
    input_.insert(input_.end(), data, data + size);
    if (echo_) {
        // The echo is the cable's, not the organizer's: it goes on when the organizer is silent.
        if (outputPos_ == output_.size()) nextDue_ = std::max(nextDue_, Clock::now());
        output_.insert(output_.end(), data, data + size);
        WriteDue(Clock::now());
    }
    if (receiveHook_) receiveHook_();
}

void PtyLine::Pump(TimePoint deadline, Until until) {
    bool lastLook = false;
    for (;;) {
        if (hungUp_) throw HungUp();
        TimePoint now = Clock::now();
        WriteDue(now);
        bool outputPending = outputPos_ < output_.size();
        if (until == Until::Input && Buffered() > 0) return;
        if (until == Until::Drained && !outputPending) return;
        if (until == Until::Condition && (*condition_)()) return;
        // A wait for input that wakes late (a busy machine) still takes in what reached the line
        // meanwhile: one last look without waiting before it gives up.
        const bool passed = now >= deadline;
        if (passed && (lastLook || until != Until::Input)) return;
        lastLook = passed;

        TimePoint wake = passed ? now : deadline;
        bool wantWritable = false;
        if (outputPending) {
            if (pacing_)
                wake = std::min(wake, nextDue_);
            else
                wantWritable = true;
        }
        bool idleDue = !idleReported_ && idleHook_;
        if (idleDue) wake = std::min(wake, lastActivity_ + kIdleQuiet);
        // Paced input: the bytes taken last are still on the line until inputDue_.
        const bool inputPaced = pacing_ && paceInput_;
        const bool inputHeld = inputPaced && now < inputDue_;
        if (inputHeld) wake = std::min(wake, inputDue_);

        pollfd fds[2] = {{master_, static_cast<short>((inputHeld ? 0 : POLLIN) | (wantWritable ? POLLOUT : 0)), 0},
                         {signals_, POLLIN, 0}};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake != kNoDeadline) {
            timeout = ToTimespec(wake - now);
            timeoutPtr = &timeout;
        }
        int ready = ::ppoll(fds, 2, timeoutPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            Fail("ppoll");
        }
        if (fds[1].revents & POLLIN) throw Stopped();
        if (fds[0].revents & POLLIN) {
            uint8_t buffer[4096];
            // Paced, a few bytes at a time, each taking its time on the line.
            ssize_t n = ::read(master_, buffer, inputPaced ? kPacedInputBytes : sizeof buffer);
            if (n > 0 && packetStatus_) {
                // Packet mode: the first byte says whether data or a status follows.
                if (buffer[0] != 0) {
                    packetStatus_(buffer[0]);
                    continue;
                }
                lastActivity_ = Clock::now();
                idleReported_ = false;
                if (n > 1) Take(buffer + 1, static_cast<size_t>(n - 1));
                continue;
            }
            if (n > 0) {
                if (inputPaced) {
                    // Bytes that waited in the line arrive back to back: count from when the
                    // previous ones were through, not from this (possibly late) wake-up.
                    const Clock::duration byteTime = ByteTime();
                    inputDue_ = std::max(inputDue_, Clock::now() - byteTime * static_cast<long>(kPacedInputBytes)) +
                                byteTime * n;
                }
                lastActivity_ = Clock::now();
                idleReported_ = false;
                Take(buffer, static_cast<size_t>(n));
                continue;
            }
            // With the slave held open, only a hang-up forced on the terminal ends the line.
            if (n == 0 || (n < 0 && errno == EIO)) {
                hungUp_ = true;
                throw HungUp();
            }
            if (errno != EAGAIN && errno != EINTR) Fail("read from line");
        }
        if (ready == 0 && idleDue && Clock::now() >= lastActivity_ + kIdleQuiet) {
            idleReported_ = true;
            idleHook_();
        }
    }
}

std::optional<uint8_t> PtyLine::ReadByte(TimePoint deadline) {
    Pump(deadline, Until::Input);
    if (Buffered() == 0) return std::nullopt;
    return input_[inputPos_++];
}

bool PtyLine::WaitInput(TimePoint deadline) {
    Pump(deadline, Until::Input);
    return Buffered() > 0;
}

void PtyLine::SetPacketMode(std::function<void(uint8_t)> status) {
    int on = 1;
    if (::ioctl(master_, TIOCPKT, &on) != 0) Fail("packet mode");
    packetStatus_ = std::move(status);
}

bool PtyLine::WaitUntil(const std::function<bool()>& done, TimePoint deadline) {
    condition_ = &done;
    Pump(deadline, Until::Condition);
    condition_ = nullptr;
    return done();
}

void PtyLine::Pause(long ms) {
    Pump(After(ms), Until::Deadline);
}

void PtyLine::Drain() {
    Pump(kNoDeadline, Until::Drained);
}

void PtyLine::HangUp() {
    Drain();
    // A hang-up discards what the PC has not read yet; let it read what was sent first.
    // Written bytes reach the PC's queue a moment later, so it must be seen empty twice.
    TimePoint limit = After(kOrganizerTimings.hangUpDrainMs);
    int emptySeen = 0;
    while (emptySeen < 2 && Clock::now() < limit) {
        Pause(10);
        int unread = 0;
        if (::ioctl(slaveHold_, FIONREAD, &unread) != 0) break;
        emptySeen = unread == 0 ? emptySeen + 1 : 0;
    }
    ::close(master_);
    master_ = -1;
    hungUp_ = true;
}

}  // namespace sim
