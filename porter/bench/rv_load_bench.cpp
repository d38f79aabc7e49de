// rv_load_bench [CONTACTS] [verify]: loads CONTACTS (default 1000) contacts through "porter
// --load" into the simulated RV organizer pacing its line at 19200 baud, with a relay in between
// that counts the bytes on the wire, and prints the time beside the time the line needs; with
// "verify" the Load checks every record after it ([Load] Verify=1).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_line.hpp"
#include "platform/tempfiles.hpp"

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    platform::PrivateTempFolder folder;
    const std::string qdt = folder.FilePath("contacts.qdt");
    if (FILE* out = std::fopen(qdt.c_str(), "wb")) {
        const std::string text = bench::ContactsQdt(count);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    const bool verify = argc > 2 && std::string(argv[2]) == "verify";
    std::filesystem::create_directories(folder.FilePath("config") + "/porter");
    // The puts (and the check) alone are measured: no snapshot before them.
    std::ofstream(folder.FilePath("config") + "/porter/Porter.ini") << "[Load]\nSnapshot=0\n"
                                                                    << (verify ? "Verify=1\n" : "");
    const bench::LoadMeasure m = bench::MeasureLoad(qdt, folder.FilePath("config"), folder.FilePath("messages"));
    if (!m.problem.empty()) {
        std::fprintf(stderr, "rv_load_bench: %s\n", m.problem.c_str());
        return 1;
    }
    const double bound = m.BoundSeconds();
    std::printf("contacts loaded        %zu of %d (porter exit status %d)\n", m.record["records"].size(), count,
                m.status);
    std::printf("bytes on the wire      %ld from the PC, %ld from the organizer (echo included)\n", m.pcBytes,
                m.organizerBytes);
    std::printf("transfer               %.2f s (first byte from the PC to the last byte)\n", m.transferSeconds);
    std::printf("bound                  %.2f s (organizer's bytes / 1920 bytes/s)\n", bound);
    std::printf("ratio                  %.3f (target at most 1.05)\n", m.transferSeconds / bound);
    std::printf(
        "whole porter --load    %.2f s (start-up, identification and the waits for the\n"
        "                       organizer's announcements, 500 ms apart, included)\n",
        m.wholeSeconds);
    return m.status == 0 && m.record["records"].size() == static_cast<size_t>(count) ? 0 : 1;
}
