// Times the whole conversion of a vCard file and a vCalendar file into QDT files, as the
// download program runs it (current rules, or the classic ones when asked); prints the best of
// several runs in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "classic")) {
        std::fprintf(stderr, "usage: download_bench contacts.vcf events.vcs output-folder [classic]\n");
        return 2;
    }
    const std::string out = argv[3];
    const ConvertOptions options = argc == 5 ? ConvertOptions::Classic() : ConvertOptions::Current("Windows-1252");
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
