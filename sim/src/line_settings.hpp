#pragma once
// Reading and setting the line settings of the organizer's side of the pseudo-terminal.

namespace sim {

// What the PC has set on its side of the line, read from the terminal's settings.
struct LineSettings {
    unsigned rate = 0;  // bits per second; 0 when unknown
    int dataBits = 8;
    int stopBits = 1;
    bool parity = false;  // pseudo-terminals clear this bit, so it is rarely seen
};

// Reads the settings of the terminal behind fd (any rate, through termios2).
LineSettings ReadLineSettings(int fd);
// Puts the terminal into raw 8N1 mode at the given rate, as a fresh serial line would be.
bool SetRawLine(int fd, unsigned rate);

}  // namespace sim
