// Times the whole conversion of a vCard file and a vCalendar file into QDT files, as the
// download program runs it (current rules, or the classic ones when asked), and prints the best
// of several runs in milliseconds, processor time and wall time; or, with --memory, the peak
// memory of each conversion.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"

namespace {

using namespace download;

// Processor time (user and system) of this process, in milliseconds: other work on a busy
// machine disturbs it much less than the wall time.
double ProcessorMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timing {
    double processorMs = 1e300;
    double wallMs = 1e300;
};

// The best processor time and the best wall time of several runs; processorMs < 0 when a run
// failed.
template <typename Convert>
Timing Best(int runs, Convert convert) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        const double processorStart = ProcessorMs();
        const auto started = std::chrono::steady_clock::now();
        if (!convert()) return Timing{-1, -1};
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
        best.wallMs = std::min(best.wallMs, elapsed.count());
        best.processorMs = std::min(best.processorMs, ProcessorMs() - processorStart);
    }
    return best;
}

// The peak resident memory (KiB) of a child process that runs convert once; -1 when it failed.
template <typename Convert>
long PeakKb(Convert convert) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(convert() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

long long FileSize(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

int Memory(const char* cards, const char* events, const std::string& out, const ConvertOptions& options) {
    const long baseline = PeakKb([] { return true; });
    const long card = PeakKb([&] { return vCard2QDT(cards, out + "/contacts.qdt", "contacts.vcf", options); });
    const long calendar = PeakKb([&] {
        return vCalendar2QDT(
            events, out + "/events.qdt", "events.vcs", [](const std::string&) {}, options);
    });
    if (baseline < 0 || card < 0 || calendar < 0) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    // Input size, peak and the peak as a multiple of the input, for each converter.
    std::printf("%lld %ld %.2f %lld %ld %.2f %ld\n", FileSize(cards), card, card * 1024.0 / FileSize(cards),
                FileSize(events), calendar, calendar * 1024.0 / FileSize(events), baseline);
    return 0;
}

constexpr int kRuns = 5;

}  // namespace

int main(int argc, char** argv) {
    const bool memory = argc > 1 && std::string(argv[1]) == "--memory";
    if (memory) {
        --argc;
        ++argv;
    }
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "classic")) {
        std::fprintf(stderr, "usage: download_bench [--memory] contacts.vcf events.vcs output-folder [classic]\n");
        return 2;
    }
    const std::string out = argv[3];
    const ConvertOptions options = argc == 5 ? ConvertOptions::Classic() : ConvertOptions::Current("Windows-1252");
    if (memory) return Memory(argv[1], argv[2], out, options);
    const Timing card = Best(kRuns, [&] { return vCard2QDT(argv[1], out + "/contacts.qdt", "contacts.vcf", options); });
    const Timing calendar = Best(kRuns, [&] {
        return vCalendar2QDT(
            argv[2], out + "/events.qdt", "events.vcs", [](const std::string&) {}, options);
    });
    if (card.processorMs < 0 || calendar.processorMs < 0) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    // Processor times, then wall times: vCard, vCalendar.
    std::printf("%.1f %.1f %.1f %.1f\n", card.processorMs, calendar.processorMs, card.wallMs, calendar.wallMs);
    return 0;
}
