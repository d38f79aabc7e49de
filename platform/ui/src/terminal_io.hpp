#pragma once
// Keys and raw mode of the terminal back-end.
#include <termios.h>

namespace ui::detail {

// Keys as ReadKey returns them: a byte, or one of these.
inline constexpr int kKeyNone = -1;  // nothing within the time-out
inline constexpr int kKeyEnd = -2;   // input ended or failed
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyInterrupt = 3;  // Ctrl-C, which raw mode delivers as a key
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyUp = 0x100;
inline constexpr int kKeyDown = 0x101;
inline constexpr int kKeyRight = 0x102;
inline constexpr int kKeyLeft = 0x103;

// Puts a terminal into raw mode (no echo, no line editing, Ctrl-C as a key) for the
// object's life; nothing when the descriptor is no terminal. Nests.
class RawMode {
public:
    explicit RawMode(int fd);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    int fd_;
    bool active_ = false;
    termios saved_{};
};

// The next key, waiting up to timeoutMs (-1 without limit). Escape sequences of the arrow
// keys become kKeyUp..kKeyLeft; letters come as they are.
int ReadKey(int fd, int timeoutMs);

// Width of the terminal, 80 when unknown.
int TerminalWidth(int fd);

}  // namespace ui::detail
