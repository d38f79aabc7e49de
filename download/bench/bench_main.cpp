// Times the whole conversion of a vCard file and a vCalendar file into QDT files, as the
// download program runs it (current rules, or the classic ones when asked), and prints the best
// of several runs in milliseconds; or, with --memory, the peak memory of each conversion.
#include <algorithm>
#include <chrono>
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

template <typename Convert>
double BestMs(int runs, Convert convert) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto started = std::chrono::steady_clock::now();
        if (!convert()) return -1;
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
        best = std::min(best, elapsed.count());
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
    const double card = BestMs(5, [&] { return vCard2QDT(argv[1], out + "/contacts.qdt", "contacts.vcf", options); });
    const double calendar = BestMs(5, [&] {
        return vCalendar2QDT(
            argv[2], out + "/events.qdt", "events.vcs", [](const std::string&) {}, options);
    });
    if (card < 0 || calendar < 0) {
        std::fprintf(stderr, "conversion failed\n");
        return 1;
    }
    std::printf("%.1f %.1f\n", card, calendar);
    return 0;
}
