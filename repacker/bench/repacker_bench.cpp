// Runs the converter program on generated contact sections of growing size, as the
// downloader runs it, and prints the time of each beside the time to copy the same file.
//   repacker_bench [--lines N]   (default 100000; also runs N/4 and N/2 to show the growth)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "sample_sections.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A contacts section as the front end writes it: 30 columns, one line per contact.
void WriteContacts(const std::string& path, int lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The header lines of the contacts sample, which the front end writes the same way.
    const std::string& sample = samples::kSections[4].section;
    out << sample.substr(0, sample.find("\"D\","));
    for (int i = 0; i < lines; ++i) {
        out << "\"D\",\" \",\"Lastname" << i << "\",\"First\",\"Company Ltd\",\"Manager\","
            << "\"+1 555 0100 " << i << "\",\"+1 555 0199\",\"+1 555 0123\",\"\",\"\",\"\","
            << "\"person" << i << "@example.org\",\"\",\"\",\"www.example.org\","
            << "\"" << i << " Main Street\",\"Springfield\",\"IL\",\"62701\",\"USA\","
            << "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"Met at the fair\x1F"
               "call back in May\","
            << "\"4D4953432E\",\"\"\r\n";
    }
    out << '\x1A';
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool Convert(const std::string& in, const std::string& out) {
    std::string error;
    std::optional<platform::Process> repacker =
        platform::Process::Start({platform::ProgramFolder() + "/repacker", in, out, "--ui=batch"}, &error);
    if (!repacker) {
        std::fprintf(stderr, "repacker: %s\n", error.c_str());
        return false;
    }
    const int status = repacker->Wait();
    if (status != 0) std::fprintf(stderr, "repacker ended with %d\n", status);
    return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 100000;
    if (argc == 3 && std::string(argv[1]) == "--lines") lines = std::atoi(argv[2]);
    if (lines <= 0) {
        std::fprintf(stderr, "usage: repacker_bench [--lines N]\n");
        return 2;
    }
    platform::PrivateTempFolder folder;
    if (!folder.Valid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string in = folder.FilePath("gx6in");
    const std::string out = folder.FilePath("gx6out");
    const std::string copy = folder.FilePath("copy");

    std::printf("%10s %12s %12s %12s %10s %14s\n", "lines", "input bytes", "copy s", "convert s", "ratio",
                "convert us/line");
    for (const int n : {lines / 4, lines / 2, lines}) {
        if (n == 0) continue;
        WriteContacts(in, n);
        const auto copyStart = Clock::now();
        std::filesystem::copy_file(in, copy, std::filesystem::copy_options::overwrite_existing);
        const double copySeconds = Seconds(Clock::now() - copyStart);

        const auto convertStart = Clock::now();
        if (!Convert(in, out)) return 1;
        const double convertSeconds = Seconds(Clock::now() - convertStart);

        std::printf("%10d %12ju %12.4f %12.4f %10.1f %14.2f\n", n,
                    static_cast<uintmax_t>(std::filesystem::file_size(in)), copySeconds, convertSeconds,
                    convertSeconds / (copySeconds > 0 ? copySeconds : 1e-9), convertSeconds * 1e6 / n);
    }
    return 0;
}
