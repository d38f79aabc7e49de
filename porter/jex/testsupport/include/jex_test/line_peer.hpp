/*
 * A pseudo-terminal stands in for the serial line: the constructor points COM1_DEVICE at its
 * device path, and Run plays a list of Steps on a thread against the master side. Send steps write
 * bytes, and await steps read frames through ReadUnit, with each read giving up after 5 s of
 * silence. Every byte read goes into a raw log and every parsed frame into a list, both under a
 * mutex, so the test thread can look at them while the script runs. Join waits for the thread and
 * reports whether every step was met.
 */
#pragma once
// The organizer's side of a scripted line for the port's tests: a pseudo-terminal whose master
// side runs a script of sends and awaited frames on a thread, recording every frame the port
// wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "jex/jex_port.hpp"
#include "platform/serial.hpp"
#include "platform_test/support.hpp"

namespace jex_test {

// One frame as the port wrote it.
struct Unit {
    // True for a control frame (0x96 0x82), whose only other field is code; a block fills number,
    // data and checksumOk instead.
    bool control = false;
    uint8_t code = 0;
    uint16_t number = 0;
    std::string data;
    bool checksumOk = false;
};

// AwaitBlock looks at neither bytes nor code, and AwaitControl compares only code.
struct Step {
    enum Kind { Send, AwaitControl, AwaitBlock, AwaitBytes } kind;
    std::string bytes;  // Send: what goes out; AwaitBytes: how many (size) are read
    uint8_t code = 0;   // AwaitControl
};

inline Step Send(std::string bytes) {
    return {Step::Send, std::move(bytes)};
}
inline Step SendControl(uint8_t code) {
    return {Step::Send, jex::ControlFrame(code)};
}
inline Step AwaitControl(uint8_t code) {
    return {Step::AwaitControl, "", code};
}
inline Step AwaitBlock() {
    return {Step::AwaitBlock, ""};
}
// The count travels as the string's length; the '?' characters are never compared.
inline Step AwaitBytes(size_t count) {
    return {Step::AwaitBytes, std::string(count, '?')};
}

class LinePeer {
public:
    // pty_ is declared before device_, so the device path exists when the environment variable is
    // set.
    LinePeer() : device_("COM1_DEVICE", pty_.DevicePath()) {}
    ~LinePeer() { Join(); }

    // The script is moved into the thread. Join before a second Run, because assigning over a
    // still-joinable std::thread terminates the program.
    void Run(std::vector<Step> script) {
        thread_ = std::thread([this, script = std::move(script)] { Play(script); });
    }
    // Waits for the script's end; false when a step was not met in time.
    bool Join() {
        // ok_ is read only after the join, so it needs no lock; a second Join returns the same
        // result.
        if (thread_.joinable()) thread_.join();
        return ok_;
    }
    std::vector<Unit> Units() {
        std::lock_guard<std::mutex> lock(mutex_);
        return units_;
    }
    std::string Raw() {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }
    // Writes from the caller's thread at once, outside the script's order.
    bool SendNow(const std::string& bytes) { return pty_.Send(bytes); }
    platform::PseudoTerminal& Pty() { return pty_; }

private:
    // False on a 5000 ms timeout, a poll error, or a read that does not return exactly one byte.
    // Bytes skipped while resynchronising still land in raw_.
    bool ReadByte(uint8_t& byte) {
        pollfd pfd{pty_.MasterFd(), POLLIN, 0};
        if (::poll(&pfd, 1, 5000) != 1) return false;
        if (::read(pty_.MasterFd(), &byte, 1) != 1) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        raw_.push_back(static_cast<char>(byte));
        return true;
    }
    // Skips to a zero byte, then past any further zeros. The first non-zero byte must be 0x96, or
    // the search starts over. After it, 0x82 means one code byte follows, 0x81 means an 8-byte
    // header, the data and a 2-byte checksum follow, and any other byte restarts the search.
    bool ReadUnit(Unit& unit) {
        uint8_t b = 0;
        for (;;) {
            do {
                if (!ReadByte(b)) return false;
            } while (b != 0);
            do {
                if (!ReadByte(b)) return false;
            } while (b == 0);
            if (b != 0x96) continue;
            if (!ReadByte(b)) return false;
            if (b == 0x82) {
                unit.control = true;
                return ReadByte(unit.code);
            }
            if (b != 0x81) continue;
            uint8_t head[8];
            for (uint8_t& h : head)
                if (!ReadByte(h)) return false;
            // Header bytes 1–2 give the block number and bytes 6–7 the data length, both
            // little-endian; head[6]=0x10, head[7]=0x01 gives 272 data bytes. The other header
            // bytes are not kept.
            unit.number = static_cast<uint16_t>(head[1] | head[2] << 8);
            size_t length = head[6] | head[7] << 8;
            for (size_t i = 0; i < length; ++i) {
                if (!ReadByte(b)) return false;
                unit.data.push_back(static_cast<char>(b));
            }
            uint8_t sum[2];
            for (uint8_t& s : sum)
                if (!ReadByte(s)) return false;
            // A bad checksum does not fail the read; it is only recorded.
            unit.checksumOk = jex::Checksum16(unit.data) == (sum[0] | sum[1] << 8);
            return true;
        }
    }
    // A failed Send marks the run failed but the script goes on; a failed or mismatched await
    // stops it. Each unit is stored before it is matched, so a test can see the frame that broke
    // the script.
    void Play(const std::vector<Step>& script) {
        for (const Step& step : script) {
            if (step.kind == Step::Send) {
                if (!pty_.Send(step.bytes)) ok_ = false;
                continue;
            }
            if (step.kind == Step::AwaitBytes) {
                uint8_t b;
                for (size_t i = 0; i < step.bytes.size(); ++i)
                    if (!ReadByte(b)) {
                        ok_ = false;
                        return;
                    }
                continue;
            }
            Unit unit;
            if (!ReadUnit(unit)) {
                ok_ = false;
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                units_.push_back(unit);
            }
            // Any block matches AwaitBlock, whatever its number; AwaitControl needs a control
            // frame with exactly that code.
            bool matches = step.kind == Step::AwaitBlock ? !unit.control : unit.control && unit.code == step.code;
            if (!matches) {
                ok_ = false;
                return;
            }
        }
    }

    platform::PseudoTerminal pty_;
    platform_test::ScopedEnv device_;
    std::thread thread_;
    // Guards units_ and raw_. ok_ is written only on the script's thread.
    std::mutex mutex_;
    std::vector<Unit> units_;
    std::string raw_;
    bool ok_ = true;
};

}  // namespace jex_test
