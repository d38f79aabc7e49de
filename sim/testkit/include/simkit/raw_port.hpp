#pragma once
// The PC's side of the line for tests that speak the wire protocols byte by byte.
#include <cstdint>
#include <string>
#include <vector>

namespace simkit {

using Bytes = std::vector<uint8_t>;

// The PC's side of the line for tests that speak the wire protocols byte by byte: the slave
// of the pseudo-terminal, raw, at a chosen rate.
class RawPort {
public:
    RawPort(const std::string& device, unsigned rate, bool oddParity = false);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    void SetRate(unsigned rate);
    void Write(const Bytes& bytes);
    void Write(const std::string& text) { Write(Bytes(text.begin(), text.end())); }
    // Up to `count` bytes, waiting at most timeoutMs for all of them.
    Bytes Read(size_t count, int timeoutMs);
    // Reads until `pattern` has arrived (inclusive); everything read is returned. Empty on
    // time-out.
    Bytes ReadUntil(const Bytes& pattern, int timeoutMs);
    // Whatever arrives within timeoutMs.
    Bytes ReadAll(int timeoutMs);
    void Purge();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace simkit
