// Session recordings: the header, the event lines and the recorder a serial port holds.
#include "platform/session_recording.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.hpp"
#include "platform/io.hpp"
#include "platform/serial.hpp"

namespace platform {

namespace {

// Every recording begins with this exact line. WhyNotReplaced lets a recording replace only a file
// that starts with it, so an earlier recording can be overwritten but no other file can.
constexpr char kFirstLine[] = "# organizer-link session recording 1\n";
constexpr char kOriginKey[] = "clock ";
// ReadOrigin reads at most this many bytes from the start of the file, so the clock line is found
// only when the header up to that line fits in them.
constexpr size_t kHeaderLookMax = 8192;

// Gives the wall-clock time in UTC as year-month-day, 'T', hours:minutes:seconds and 'Z', for the
// header's date line.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A value written on one line: line breaks would start events of their own.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

// The origin tick a header written by StartSessionRecording names, if any.
bool ReadOrigin(int fd, uint32_t* origin) {
    std::string head(kHeaderLookMax, '\0');
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    // pread reads from offset 0 whatever the descriptor's position is, so a descriptor opened with
    // O_APPEND can be read without seeking.
    if (got <= 0) return false;
    head.resize(static_cast<size_t>(got));
    // Only complete lines are scanned, so a last line without its newline is ignored. The first
    // line starting with "clock " wins, and its number is read as decimal.
    for (size_t at = 0; at < head.size();) {
        const size_t end = head.find('\n', at);
        if (end == std::string::npos) break;
        const std::string_view line(head.data() + at, end - at);
        if (line.starts_with(kOriginKey)) {
            *origin = static_cast<uint32_t>(
                std::strtoul(std::string(line.substr(sizeof kOriginKey - 1)).c_str(), nullptr, 10));
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

// The lines come in a fixed order: the first line, program, version, date, one setting line per
// pair, and the clock line last. An empty program or version becomes "unknown", and each value
// goes through OneLine. Example: originTick 1234 ends the header with "clock 1234".
std::string RecordingHeaderText(const RecordingHeader& header, std::string_view utcDate, uint32_t originTick) {
    std::string text = kFirstLine;
    text += "program " + OneLine(header.program.empty() ? "unknown" : header.program) + "\n";
    text += "version " + OneLine(header.version.empty() ? "unknown" : header.version) + "\n";
    text += "date " + OneLine(utcDate) + "\n";
    for (const auto& [name, value] : header.settings) text += "setting " + OneLine(name) + " " + OneLine(value) + "\n";
    text += kOriginKey + std::to_string(originTick) + "\n";
    return text;
}

namespace {

// Why an existing file must not be replaced by a recording: anything but a regular file, and a
// file with other content (a mistyped name could otherwise cost the file being loaded).
std::string WhyNotReplaced(const std::string& path) {
    struct stat info {};
    // A path that stat cannot reach, such as one that does not exist, may be created. stat follows
    // links, so a link to a regular file is judged by that file.
    if (stat(path.c_str(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) return path + ": not a regular file; a recording goes into a file of its own.";
    if (info.st_size == 0) return {};
    // Only the first line's length is read. A file shorter than that, or one that cannot be
    // opened, counts as other content.
    std::string head(sizeof kFirstLine - 1, '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const ssize_t got = fd >= 0 ? read(fd, head.data(), head.size()) : -1;
    if (fd >= 0) close(fd);
    if (got == static_cast<ssize_t>(head.size()) && head == kFirstLine) return {};
    return path + ": the file exists and is not a session recording; it is left as it is.";
}

}  // namespace

// Writes the header with the current tick as origin, truncating whatever was there. It then puts
// the path in kRecordingVariable, so ForThisProcess here, and in processes that inherit this
// environment, appends to the same file. On failure, error names the path and the variable is left
// unset.
bool StartSessionRecording(const std::string& path, const RecordingHeader& header, std::string* error) {
    if (std::string why = WhyNotReplaced(path); !why.empty()) {
        if (error) *error = why;
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        if (error) *error = path + ": the recording cannot be written (" + std::strerror(errno) + ").";
        return false;
    }
    const bool written = WriteAll(fd, RecordingHeaderText(header, UtcNow(), TickMs()));
    // errno is saved before close, which may change it.
    const int writeError = errno;
    close(fd);
    if (!written) {
        if (error) *error = path + ": the recording cannot be written (" + std::strerror(writeError) + ").";
        return false;
    }
    ::setenv(kRecordingVariable, path.c_str(), 1);
    return true;
}

// Writes two lowercase hex digits per byte, separated by blanks. The match state lives in the
// mask, so a prefix split over two calls still matches and masking carries on into the next call.
// After the last prefix byte, the next count_ bytes print as "**" and are not matched. Example:
// prefix 01 02, count 2, bytes 01 02 aa bb cc give "01 02 ** ** cc".
std::string SecretMask::Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        if (masking_ > 0) {
            --masking_;
            text += "**";
            continue;
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
        if (prefix_.empty()) continue;
        if (byte == prefix_[matched_]) {
            ++matched_;
        } else {
            // On a mismatch the match restarts, counting this byte as the first prefix byte when
            // it equals it.
            matched_ = byte == prefix_[0] ? 1 : 0;
        }
        if (matched_ == prefix_.size()) {
            matched_ = 0;
            masking_ = count_;
        }
    }
    return text;
}

// Gives the baud rate, a blank and the data bits, followed by a parity letter and a stop-bit text
// chosen by index. Out-of-range values wrap through the modulo. Example: 9600, 8, parity 0 and
// stop bits 0 give "9600 8N1".
std::string LineSettingsText(const LineSettings& settings) {
    static constexpr char kParity[] = "NOEMS";
    static constexpr const char* kStop[] = {"1", "1.5", "2"};
    return std::to_string(settings.baudRate) + " " + std::to_string(settings.dataBits) +
           kParity[static_cast<size_t>(settings.parity) % 5] + kStop[static_cast<size_t>(settings.stopBits) % 3];
}

// Returns null when no recording is asked for, or when the path cannot be opened as a regular
// file. Events are timed from the header's origin, so every recorder of one file shares one time
// base.
std::unique_ptr<SessionRecorder> SessionRecorder::ForThisProcess(const std::string& device) {
    const char* path = std::getenv(kRecordingVariable);
    if (path == nullptr || *path == '\0') return nullptr;
    // O_APPEND keeps each event line at the end of the file even when several descriptors write to
    // it. O_RDWR is needed for ReadOrigin's read.
    const int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return nullptr;  // the session goes on unrecorded rather than fail
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    uint32_t origin = 0;
    if (!ReadOrigin(fd, &origin)) {
        // Named in the environment by hand: the recording starts here.
        origin = TickMs();
        WriteAll(fd, RecordingHeaderText({}, UtcNow(), origin));
    }
    // From here the recorder owns fd and closes it in its destructor.
    auto recorder = std::make_unique<SessionRecorder>(fd, origin);
    recorder->Opened(device);
    return recorder;
}

SessionRecorder::SessionRecorder(int fd, uint32_t originTick) : fd_(fd), originTick_(originTick) {}

SessionRecorder::~SessionRecorder() {
    if (fd_ >= 0) close(fd_);
}

// Times are milliseconds since originTick_. Unsigned subtraction keeps them right across a tick
// wrap: origin 0xFFFFFFF0 and tick 0x10 give 32.
void SessionRecorder::Line(const std::string& event) {
    // Called with lock_ held.
    const uint32_t ms = TickMs() - originTick_;
    WriteAll(fd_, std::to_string(ms) + " " + event + "\n");
}

void SessionRecorder::Opened(const std::string& device) {
    std::lock_guard hold(lock_);
    Line("open " + OneLine(device));
}

void SessionRecorder::Settings(const LineSettings& settings) {
    std::lock_guard hold(lock_);
    // A copy is kept so that BaudRate can record a full settings line when only the rate changes.
    settings_ = std::make_unique<LineSettings>(settings);
    Line("settings " + LineSettingsText(settings));
}

void SessionRecorder::BaudRate(uint32_t baudRate) {
    std::lock_guard hold(lock_);
    // Without an earlier Settings call, the rate is recorded with a default LineSettings for the
    // other fields.
    if (!settings_) settings_ = std::make_unique<LineSettings>();
    settings_->baudRate = baudRate;
    Line("settings " + LineSettingsText(*settings_));
}

void SessionRecorder::ModemLines(bool dtr, bool rts) {
    std::lock_guard hold(lock_);
    Line(std::string("modem DTR=") + (dtr ? "1" : "0") + " RTS=" + (rts ? "1" : "0"));
}

void SessionRecorder::Purged() {
    std::lock_guard hold(lock_);
    Line("purge");
}

// Nothing is written for zero bytes. The event starts with the direction's value as one character,
// followed by the bytes passed through that direction's own mask. Partial prefix matches are
// therefore tracked per direction.
void SessionRecorder::Bytes(RecordedDirection direction, const void* data, size_t size) {
    if (size == 0) return;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), size);
    std::lock_guard hold(lock_);
    SecretMask& mask = direction == RecordedDirection::ToOrganizer ? toOrganizer_ : fromOrganizer_;
    Line(std::string(1, static_cast<char>(direction)) + " " + mask.Hex(bytes));
}

void SessionRecorder::HungUp() {
    std::lock_guard hold(lock_);
    Line("hangup");
}

void SessionRecorder::Closed() {
    std::lock_guard hold(lock_);
    Line("close");
}

// Replaces both masks, which also drops any partial match or masking in progress.
void SessionRecorder::Mask(std::span<const uint8_t> prefix, size_t count) {
    std::lock_guard hold(lock_);
    const std::vector<uint8_t> bytes(prefix.begin(), prefix.end());
    toOrganizer_ = SecretMask(bytes, count);
    fromOrganizer_ = SecretMask(bytes, count);
}

}  // namespace platform
