// One measured porter --load into the paced simulated organizer, and the contacts it loads.
#include "bench_line.hpp"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/serial.hpp"
#include "simkit/sim_process.hpp"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// One data line of the contacts section, numbered n.
std::string ContactLine(const std::string& n) {
    // The number n is appended to each phone, so "1000" gives "+1 555 011000". The line has twelve
    // quoted fields, which matches the twelve columns of the "I" and "T" rows in ContactsQdt.
    return "\"D\",\" \",\"Lastname" + n + "\",\"Firstname\",\"+1 555 01" + n + "\",\"+1 555 02" + n + "\",\"+1 555 03" +
           n + "\",\"person" + n + "@example.com\",\"" + n + " Main Street\",\"Springfield\",\"IL\",\"\"\r\n";
}

// A contact with a name and one phone.
std::string ShortContactLine(const std::string& n) {
    // The same twelve columns are used, all empty except the "D" marker, the blank, the two names
    // and the sixth column.
    return "\"D\",\" \",\"Lastname" + n + "\",\"Firstname\",\"\",\"+1 555 01" + n +
           "\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
}

// Copies bytes both ways between the downloader's line and the organizer's, counting them.
class Relay {
public:
    // The relay thread starts here and runs until destruction. The relay only reads and writes the
    // two descriptors; it never opens or closes them.
    Relay(int pcFd, int organizerFd) : pcFd_(pcFd), organizerFd_(organizerFd) {
        thread_ = std::thread([this] { Run(); });
    }
    // Run checks stop_ after each poll, which waits at most 50 ms, so the join returns within
    // about one poll period.
    ~Relay() {
        stop_ = true;
        thread_.join();
    }
    // Bytes the organizer sent from the downloader's first byte on, and the time from that
    // first byte to the last byte either way.
    long OrganizerBytesInTransfer() const { return organizerBytes_; }
    long PcBytes() const { return pcBytes_; }
    // If the PC never sends a byte, both time points keep their default value and the result is 0.
    double TransferSeconds() const { return std::chrono::duration<double>(last_ - first_).count(); }

private:
    void Run() {
        char buffer[4096];
        while (!stop_) {
            pollfd fds[2] = {{pcFd_, POLLIN, 0}, {organizerFd_, POLLIN, 0}};
            // Timeouts and poll errors both go back to the loop test, so stop_ is checked again.
            if (poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = read(pcFd_, buffer, sizeof buffer);
                if (n > 0) {
                    // Only the PC's first byte sets first_. This is what starts the transfer
                    // clock.
                    if (pcBytes_ == 0) first_ = Clock::now();
                    pcBytes_ += n;
                    last_ = Clock::now();
                    WriteAll(organizerFd_, buffer, n);
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = read(organizerFd_, buffer, sizeof buffer);
                if (n > 0) {
                    // Organizer bytes that come before the PC's first byte are forwarded but not
                    // counted. Examples are its announcements during start-up.
                    if (pcBytes_ > 0) {
                        organizerBytes_ += n;
                        last_ = Clock::now();
                    }
                    WriteAll(pcFd_, buffer, n);
                }
            }
        }
    }
    // A partial write continues from where it stopped. On an error or a zero-byte write the rest
    // of the chunk is dropped.
    static void WriteAll(int fd, const char* data, ssize_t size) {
        while (size > 0) {
            const ssize_t n = write(fd, data, static_cast<size_t>(size));
            if (n <= 0) return;
            data += n;
            size -= n;
        }
    }

    int pcFd_, organizerFd_;
    std::atomic<bool> stop_{false};
    long pcBytes_ = 0, organizerBytes_ = 0;
    Clock::time_point first_{}, last_{};
    std::thread thread_;
};

}  // namespace

// Contacts are numbered from 1000, so every number up to 9999 has four digits.
std::string ContactsQdt(int count, bool shortContacts) {
    std::string text =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n<TITLE>\r\nBench\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"A\",\" \"\r\n"
        "\"I\",\"ATTR\",\"NAME\",\"NAM2\",\"TEL2\",\"TEL1\",\"CPS1\",\"IDN1\",\"STR1\",\"CTY1\",\"ADR1\",\"QMEM\"\r\n"
        "\"T\",\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\",\"K\"\r\n";
    for (int i = 0; i < count; ++i)
        text += shortContacts ? ShortContactLine(std::to_string(1000 + i)) : ContactLine(std::to_string(1000 + i));
    return text + "</DATA>\r\n";
}

LoadMeasure MeasureLoad(const std::string& qdtPath, const std::string& configHome, const std::string& messagesPath) {
    LoadMeasure measure;
    // The simulator paces its line at 19200 baud, which matches line.baudRate below and the bound
    // in kLineBytesPerSecond.
    simkit::SimProcess organizer({"--personality", "rv", "--pace=19200"});
    platform::SerialPort organizerLine;
    platform::LineSettings line;
    line.baudRate = 19200;
    if (!organizerLine.Open(organizer.Device()) || !organizerLine.Configure(line)) {
        measure.problem = "cannot open the organizer's line";
        return measure;
    }
    platform::PseudoTerminal pcLine;
    // Both variables are set before porter starts, so the child inherits them. COM1_DEVICE makes
    // porter's line the pseudo-terminal that the relay serves.
    setenv("COM1_DEVICE", pcLine.DevicePath().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    {
        Relay relay(pcLine.MasterFd(), organizerLine.Fd());
        const auto started = Clock::now();
        platform::StandardFiles files{"/dev/null", "/dev/null", messagesPath};
        auto porter =
            platform::Process::Start({platform::ProgramFolder() + "/porter", "--ui=batch", "--load", qdtPath}, files);
        if (!porter) {
            measure.problem = "cannot start porter";
            return measure;
        }
        // Wait blocks until porter exits. Only then are the relay's counters read.
        measure.status = porter->Wait();
        measure.wholeSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        measure.pcBytes = relay.PcBytes();
        measure.organizerBytes = relay.OrganizerBytesInTransfer();
        measure.transferSeconds = relay.TransferSeconds();
    }
    measure.record = organizer.Stop();
    return measure;
}

}  // namespace bench
