#pragma once
// A call run on a thread of its own, which a test can see block in poll() before it breaks the
// wait, and whose result it then takes.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace platform_test {

template <class Result>
class BlockedCall {
public:
    template <class Call>
    explicit BlockedCall(Call call)
        : result_(std::async(std::launch::async, [this, call] {
              tid_ = static_cast<pid_t>(syscall(SYS_gettid));
              return call();
          })) {}
    BlockedCall(const BlockedCall&) = delete;
    BlockedCall& operator=(const BlockedCall&) = delete;
    ~BlockedCall() {
        if (result_.valid()) result_.wait();
    }

    // True once the thread sits in poll(): the call is waiting. Gives up after five seconds.
    bool WaitUntilBlocked() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            const pid_t tid = tid_.load();
            if (tid != 0) {
                std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
                long number = -1;
                if (file >> number && (number == SYS_poll || number == SYS_ppoll)) return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

    // The result, or nothing when the call has not ended within `limit`.
    std::optional<Result> Get(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
        if (result_.wait_for(limit) != std::future_status::ready) return {};
        return result_.get();
    }

private:
    std::atomic<pid_t> tid_{0};
    std::future<Result> result_;
};

}  // namespace platform_test
