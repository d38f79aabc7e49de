// rv_load_bench [CONTACTS]: loads CONTACTS (default 1000) contacts through "porter --load" into
// the simulated RV organizer pacing its line at 19200 baud, with a relay in between that
// counts the bytes on the wire, and prints the time beside the time the line needs.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/serial.hpp"
#include "platform/tempfiles.hpp"
#include "simkit/sim_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 1920.0;  // 19200 baud, 10 bits a byte

// One data line of the contacts section, numbered n.
std::string ContactLine(const std::string& n) {
    return "\"D\",\" \",\"Lastname" + n + "\",\"Firstname\",\"+1 555 01" + n + "\",\"+1 555 02" + n + "\",\"+1 555 03" +
           n + "\",\"person" + n + "@example.com\",\"" + n + " Main Street\",\"Springfield\",\"IL\",\"\"\r\n";
}

std::string ContactsQdt(int count) {
    std::string text =
        "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nCONTACTS\r\n</DATA TYPE>\r\n<TITLE>\r\nBench\r\n</TITLE>\r\n"
        "<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"A\",\" \"\r\n"
        "\"I\",\"ATTR\",\"NAME\",\"NAM2\",\"TEL2\",\"TEL1\",\"CPS1\",\"IDN1\",\"STR1\",\"CTY1\",\"ADR1\",\"QMEM\"\r\n"
        "\"T\",\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\",\"K\"\r\n";
    for (int i = 0; i < count; ++i) text += ContactLine(std::to_string(1000 + i));
    return text + "</DATA>\r\n";
}

// Copies bytes both ways between the downloader's line and the organizer's, counting them.
class Relay {
public:
    Relay(int pcFd, int organizerFd) : pcFd_(pcFd), organizerFd_(organizerFd) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay() {
        stop_ = true;
        thread_.join();
    }
    // Bytes the organizer sent from the downloader's first byte on, and the time from that
    // first byte to the last byte either way.
    long OrganizerBytesInTransfer() const { return organizerBytes_; }
    long PcBytes() const { return pcBytes_; }
    double TransferSeconds() const { return std::chrono::duration<double>(last_ - first_).count(); }

private:
    void Run() {
        char buffer[4096];
        while (!stop_) {
            pollfd fds[2] = {{pcFd_, POLLIN, 0}, {organizerFd_, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = read(pcFd_, buffer, sizeof buffer);
                if (n > 0) {
                    if (pcBytes_ == 0) first_ = Clock::now();
                    pcBytes_ += n;
                    last_ = Clock::now();
                    WriteAll(organizerFd_, buffer, n);
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = read(organizerFd_, buffer, sizeof buffer);
                if (n > 0) {
                    if (pcBytes_ > 0) {
                        organizerBytes_ += n;
                        last_ = Clock::now();
                    }
                    WriteAll(pcFd_, buffer, n);
                }
            }
        }
    }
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

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    platform::PrivateTempFolder folder;
    const std::string qdt = folder.FilePath("contacts.qdt");
    if (FILE* out = std::fopen(qdt.c_str(), "wb")) {
        const std::string text = ContactsQdt(count);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }

    simkit::SimProcess organizer({"--personality", "rv", "--pace=19200"});
    platform::SerialPort organizerLine;
    platform::LineSettings line;
    line.baudRate = 19200;
    if (!organizerLine.Open(organizer.Device()) || !organizerLine.Configure(line)) {
        std::fprintf(stderr, "rv_load_bench: cannot open the organizer's line\n");
        return 1;
    }
    platform::PseudoTerminal pcLine;
    setenv("COM1_DEVICE", pcLine.DevicePath().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.FilePath("config").c_str(), 1);

    double wholeSeconds = 0;
    int status = -1;
    long pcBytes = 0, organizerBytes = 0;
    double transferSeconds = 0;
    {
        Relay relay(pcLine.MasterFd(), organizerLine.Fd());
        const auto started = Clock::now();
        platform::StandardFiles files{"/dev/null", "/dev/null", folder.FilePath("messages")};
        auto porter =
            platform::Process::Start({platform::ProgramFolder() + "/porter", "--ui=batch", "--load", qdt}, files);
        if (!porter) {
            std::fprintf(stderr, "rv_load_bench: cannot start porter\n");
            return 1;
        }
        status = porter->Wait();
        wholeSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        pcBytes = relay.PcBytes();
        organizerBytes = relay.OrganizerBytesInTransfer();
        transferSeconds = relay.TransferSeconds();
    }
    simkit::Json record = organizer.Stop();

    // The organizer's side carries the echo of every byte the downloader sends as well as its
    // own packets, all at the line's pace: that is what the transfer cannot beat.
    const double bound = static_cast<double>(organizerBytes) / kLineBytesPerSecond;
    std::printf("contacts loaded        %zu of %d (porter exit status %d)\n", record["records"].size(), count, status);
    std::printf("bytes on the wire      %ld from the PC, %ld from the organizer (echo included)\n", pcBytes,
                organizerBytes);
    std::printf("transfer               %.2f s (first byte from the PC to the last byte)\n", transferSeconds);
    std::printf("bound                  %.2f s (organizer's bytes / 1920 bytes/s)\n", bound);
    std::printf("ratio                  %.3f (target at most 1.05)\n", transferSeconds / bound);
    std::printf(
        "whole porter --load    %.2f s (start-up, identification and the waits for the\n"
        "                       organizer's announcements, 500 ms apart, included)\n",
        wholeSeconds);
    return status == 0 && record["records"].size() == static_cast<size_t>(count) ? 0 : 1;
}
