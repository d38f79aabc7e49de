// The JEX link's line on platform::SerialPort's transfers: the receive buffer, and the idle
// function run between waits, whose "stop" ends the transfer through a wake event.
#include "jex/jex_line.hpp"

#include <cstring>

namespace jex {

platform::Deadline DeadlineIn(uint32_t ms) {
    // kNoTimeLimit maps to a deadline without limit. Any other value is milliseconds from now.
    return platform::Deadline(ms == kNoTimeLimit ? platform::Deadline::kNoLimit : ms);
}

void JexLine::Opened() {
    // After each successful open the counters, buffer and broken flag start fresh.
    bytesRead_ = bytesWritten_ = 0;
    pos_ = count_ = 0;
    broken_ = false;
}

bool JexLine::Open(const std::string& portName, platform::OpenFailure* failure) {
    if (!port_.Open(portName, failure)) return false;
    Opened();
    return true;
}

bool JexLine::Open(const std::string& portName, const platform::LineSettings& settings) {
    if (!port_.Open(portName, settings)) return false;
    Opened();
    return true;
}

void JexLine::Close() {
    // Buffered bytes are dropped even when the port is already closed.
    pos_ = count_ = 0;
    if (!port_.IsOpen()) return;
    port_.SetModemLines(false, true);
    port_.Close();
}

void JexLine::Purge(platform::Queues which) {
    if (IsOpen()) port_.Purge(which);
    // Unread buffered bytes are dropped unless only the output queue is purged.
    if (which != platform::Queues::Output) pos_ = count_ = 0;
}

platform::TransferWaits JexLine::Waits() {
    // Clearing stop_ on each call keeps an earlier stop from ending this transfer.
    stop_.Clear();
    return platform::TransferWaits(
        std::span<const platform::Wake>(&stopWake_, 1),
        [this] {
            // Runs the idle function every pumpIntervalMs. A false answer sets stop_, the transfer
            // ends as Woken, and that maps to Stopped.
            if (idle_ && !idle_()) stop_.Set();
        },
        kJexTimings.pumpIntervalMs);
}

LineStatus JexLine::StatusOf(const platform::TransferResult& result) {
    switch (result.end) {
        // Failed and WaitFailed both become Failed. The return after the switch covers values
        // outside the enumeration.
        case platform::TransferEnd::Complete:
            return LineStatus::Ok;
        case platform::TransferEnd::TimedOut:
            return LineStatus::TimedOut;
        case platform::TransferEnd::Woken:
            return LineStatus::Stopped;
        case platform::TransferEnd::HungUp:
            return LineStatus::HungUp;
        case platform::TransferEnd::Failed:
        case platform::TransferEnd::WaitFailed:
            return LineStatus::Failed;
    }
    return LineStatus::Failed;
}

bool JexLine::Check(LineStatus status) {
    // Only a hang-up or failure marks the line broken. A time-out or stop leaves it usable for a
    // retry.
    if (status == LineStatus::HungUp || status == LineStatus::Failed) broken_ = true;
    return status == LineStatus::Ok;
}

int JexLine::Fill() {
    // Unread bytes are returned first. The port is read only once the buffer is empty, and the
    // result is 0 when nothing came.
    if (pos_ < count_) return static_cast<int>(count_ - pos_);
    pos_ = count_ = 0;
    const platform::TransferResult result =
        port_.Read(buffer_.data(), kReceiveBufferSize, 0, platform::Deadline(platform::Deadline::kNoLimit));
    bytesRead_ += result.bytes;
    if (result.end == platform::TransferEnd::Failed || result.end == platform::TransferEnd::WaitFailed) {
        broken_ = true;
        return -1;
    }
    count_ = result.bytes;
    return static_cast<int>(count_);
}

bool JexLine::AwaitInput(const platform::Deadline& deadline) {
    // The idle function is asked before waiting, so a stop request ends the wait without starting
    // it.
    if (idle_ && !idle_()) return false;
    return Check(StatusOf(port_.AwaitInput(deadline, Waits())));
}

bool JexLine::AwaitByte(const platform::Deadline& deadline) {
    // Loops filling and waiting until a byte is buffered. The byte is not consumed.
    while (pos_ == count_) {
        if (!Usable()) return false;
        const int got = Fill();
        if (got < 0) return false;
        if (got > 0) break;
        if (!AwaitInput(deadline)) return false;
    }
    return true;
}

bool JexLine::NextByte(uint8_t& byte, const platform::Deadline& deadline) {
    if (!AwaitByte(deadline)) return false;
    byte = buffer_[pos_++];
    return true;
}

// Puts bytes back in front of the unread ones. With pos_ 1 and count_ 5, putting back 3 bytes
// moves the 4 unread bytes to index 3, sets count_ to 7, and copies the 3 bytes to index 0.
bool JexLine::PutBack(std::string_view bytes) {
    const size_t unread = count_ - pos_;
    if (unread + bytes.size() > buffer_.size()) return false;
    if (pos_ < bytes.size()) {
        std::memmove(buffer_.data() + bytes.size(), buffer_.data() + pos_, unread);
        pos_ = bytes.size();
        count_ = pos_ + unread;
    }
    pos_ -= bytes.size();
    std::memcpy(buffer_.data() + pos_, bytes.data(), bytes.size());
    return true;
}

bool JexLine::Write(std::string_view bytes, const platform::Deadline& deadline) {
    if (!Usable()) return false;
    const platform::TransferResult result = port_.Write(bytes.data(), bytes.size(), deadline, Waits());
    // Bytes are counted even when the transfer fails partway.
    bytesWritten_ += result.bytes;
    return Check(StatusOf(result));
}

bool JexLine::WaitDrained(const platform::Deadline& deadline) {
    if (!Usable()) return false;
    return Check(StatusOf(port_.Drain(deadline, Waits())));
}

LineStatus JexLine::Pause(const platform::Deadline& deadline) {
    if (idle_ && !idle_()) return LineStatus::Stopped;
    const platform::TransferResult result = platform::AwaitWake(deadline, Waits());
    // Only a time-out counts as a completed pause. Any other end, including a wake, is Stopped.
    return result.end == platform::TransferEnd::TimedOut ? LineStatus::Ok : LineStatus::Stopped;
}

}  // namespace jex
