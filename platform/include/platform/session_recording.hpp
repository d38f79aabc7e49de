#pragma once
// Session recordings: every byte of a serial session with its time, the line settings and the
// modem lines, written as text so that a session from a user's machine can be played back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct LineSettings;

// The variable a program sets for its own process (see StartSessionRecording); every serial
// port the process opens afterwards, the driver plug-in's included, appends its events to
// the file it names.
inline constexpr char kRecordingVariable[] = "ORGANIZER_RECORD";

// What the header of a recording says about the program. Settings are name and value pairs;
// the caller leaves out anything secret.
struct RecordingHeader {
    std::string program;
    std::string version;
    std::vector<std::pair<std::string, std::string>> settings;
};

// Creates (or replaces) FILE with the header and sets kRecordingVariable for this process.
// False with a one-line reason naming the file when it cannot be written.
bool StartSessionRecording(const std::string& path, const RecordingHeader& header, std::string* error);

// The header's text (the date is given, so the text can be checked).
std::string RecordingHeaderText(const RecordingHeader& header, std::string_view utcDate, uint32_t originTick);

// Masks the bytes that follow a prefix in one direction of the line: the prefix stays readable,
// the next `count` bytes are written as "**". A prefix split over several transfers is still
// found.
class SecretMask {
public:
    SecretMask() = default;
    SecretMask(std::vector<uint8_t> prefix, size_t count) : prefix_(std::move(prefix)), count_(count) {}
    // The bytes as hexadecimal pairs separated by spaces, masked ones as "**".
    std::string Hex(std::span<const uint8_t> bytes);

private:
    std::vector<uint8_t> prefix_;
    size_t count_ = 0;
    size_t matched_ = 0;  // bytes of the prefix seen so far
    size_t masking_ = 0;  // bytes still to mask
};

enum class RecordedDirection : char { ToOrganizer = '>', FromOrganizer = '<' };

// Writes the events of one open port to a recording. Thread-safe: a read and a write may
// record at once.
class SessionRecorder {
public:
    // The recorder for a port just opened, or null when this process records nothing.
    static std::unique_ptr<SessionRecorder> ForThisProcess(const std::string& device);
    // Appends to an open descriptor, times counted from originTick.
    SessionRecorder(int fd, uint32_t originTick);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    void Opened(const std::string& device);
    void Settings(const LineSettings& settings);
    void BaudRate(uint32_t baudRate);
    void ModemLines(bool dtr, bool rts);
    void Purged();
    void Bytes(RecordedDirection direction, const void* data, size_t size);
    void HungUp();
    void Closed();
    // Masks `count` bytes after `prefix` in both directions from now on (a cable that echoes
    // sends them back).
    void Mask(std::span<const uint8_t> prefix, size_t count);

private:
    void Line(const std::string& event);

    int fd_ = -1;
    uint32_t originTick_ = 0;
    std::mutex lock_;
    std::unique_ptr<LineSettings> settings_;
    SecretMask toOrganizer_, fromOrganizer_;
};

// "19200 8N1": rate, data bits, parity letter (N O E M S), stop bits (1, 1.5, 2).
std::string LineSettingsText(const LineSettings& settings);

}  // namespace platform
