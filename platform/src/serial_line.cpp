// Line settings to and from termios2: encoding, decoding, and reading them off a descriptor.
#include "serial_line.hpp"

#include <cerrno>
#include <sys/ioctl.h>

namespace platform::serial_detail {

namespace {

tcflag_t SizeFlag(uint8_t dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
        case Parity::None:
            break;
    }
    return 0;
}

}  // namespace

termios2 EncodeLine(const termios2& current, const LineSettings& settings) {
    termios2 line = current;
    // Bytes pass untouched: no break or parity marking, no stripping, no CR/NL mapping,
    // no software flow control.
    line.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON |
                      IXANY | IXOFF | IMAXBEL);
    if (settings.parity != Parity::None) line.c_iflag |= INPCK;
    line.c_oflag &= ~OPOST;
    line.c_lflag &=
        ~(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN | NOFLSH | TOSTOP);
    line.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // One and a half stop bits is what the UART gives for CSTOPB at 5 data bits; at 6 to 8 it
    // sends two, the nearest setting a receiver expecting 1.5 accepts.
    if (settings.stopBits != StopBits::One) line.c_cflag |= CSTOPB;
    line.c_cflag |= SizeFlag(settings.dataBits) | ParityFlags(settings.parity);
    // Modem status lines (DSR, DCD) never block or hang up the port; the receiver is on.
    line.c_cflag |= CLOCAL | CREAD | HUPCL;
    line.c_cflag |= BOTHER;
    line.c_ospeed = settings.baudRate;
    line.c_ispeed = settings.baudRate;
    // Reads return at once with whatever is there.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return line;
}

LineReport DecodeLine(const termios2& line) {
    LineReport report;
    report.baudRate = line.c_ospeed;
    switch (line.c_cflag & CSIZE) {
        case CS5:
            report.dataBits = 5;
            break;
        case CS6:
            report.dataBits = 6;
            break;
        case CS7:
            report.dataBits = 7;
            break;
        default:
            report.dataBits = 8;
            break;
    }
    report.parityEnabled = (line.c_cflag & PARENB) != 0;
    report.parityOdd = (line.c_cflag & PARODD) != 0;
    report.parityStick = (line.c_cflag & CMSPAR) != 0;
    report.twoStopBits = (line.c_cflag & CSTOPB) != 0;
    report.parityChecking = (line.c_iflag & INPCK) != 0;
    report.raw = (line.c_lflag & (ISIG | ICANON | ECHO | IEXTEN)) == 0 && (line.c_oflag & OPOST) == 0 &&
                 (line.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | PARMRK | IGNBRK | BRKINT)) == 0;
    report.flowControl = (line.c_cflag & CRTSCTS) != 0 || (line.c_iflag & (IXON | IXOFF | IXANY)) != 0;
    report.ignoreModemLines = (line.c_cflag & CLOCAL) != 0;
    report.readNeverBlocks = line.c_cc[VMIN] == 0 && line.c_cc[VTIME] == 0;
    return report;
}

bool GetLine(int fd, termios2* line) {
    return ioctl(fd, TCGETS2, line) == 0;
}

bool SetLine(int fd, const termios2& line) {
    return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace platform::serial_detail

namespace platform {

std::optional<LineReport> ReadLineReport(int fd) {
    termios2 line{};
    if (!serial_detail::GetLine(fd, &line)) return std::nullopt;
    return serial_detail::DecodeLine(line);
}

}  // namespace platform
