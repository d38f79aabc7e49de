// Times the reading of a large generated QDT file against reading its bytes without parsing,
// at a few sizes, so that a reader that stops being linear shows at once.
//   qdt_bench [megabytes [repetitions]]      (defaults: 50 and 5)
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A schedule file as the front end writes it, with data lines up to about `bytes` bytes.
void WriteQdt(const std::string& path, std::size_t bytes) {
    // Truncating lets each size in main's loop rewrite the same temporary file from scratch, so a
    // smaller file never keeps bytes from a larger one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nSCHEDULE\r\n</DATA TYPE>\r\n<TITLE>\r\nbench.vcs\r\n"
           "</TITLE>\r\n<CATEGORY>\r\nMISC.\r\n</CATEGORY>\r\n<DESCRIPTION>\r\n\r\n</DESCRIPTION>\r\n"
           "<DATA>\r\nVelta Download Data V1.0\r\n\"C\",\"D\",\" \"\r\n"
           "\"I\",\"ATTR\",\"TIM1\",\"TIM2\",\"ALRM\",\"MEM1\",\"ATTM\",\"SRPT\",\"LKTM\",\"RPST\",\"CGR1\","
           "\"QMEM\"\r\n"
           "\"T\",\"ATTRIBUTE\",\"START TIME\",\"END TIME\",\"ALARM TIME\",\"DESCRIPTION\",\"ALARM FLAG\","
           "\"REPEAT FLAG\",\"REPEAT LINK\",\"REPEAT INFO\",\"CATEGORY\",\"Quick Memo\"\r\n";
    std::size_t written = 0;
    char line[512];
    // The loop stops only after written reaches bytes, so the file ends up at most one data line
    // (under 512 bytes) past the target, plus the closing tag.
    for (unsigned n = 0; written < bytes; ++n) {
        // Month n % 12 + 1 and day n % 28 + 1 always form a valid date. For example, n = 40 gives
        // month 5 and day 13, so the start field is "200005131030". The 0x1F inside the
        // description is a byte that CleanText turns into a TAB.
        const int length = std::snprintf(
            line, sizeof line,
            "\"D\",\" \",\"2000%02u%02u1030  \",\"2000%02u%02u1130  \",\"\",\"Meeting %u with the team\x1f"
            "Room %u, second floor\",\" \",\"00\",\"\",\"\",\"4D4953432E\",\r\n",
            n % 12 + 1, n % 28 + 1, n % 12 + 1, n % 28 + 1, n, n % 97);
        out.write(line, length);
        written += static_cast<std::size_t>(length);
    }
    out << "</DATA>\r\n";
}

// Reading the bytes with no parsing at all: the floor for any reader.
std::size_t ReadBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
    auto data = std::make_unique_for_overwrite<char[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data.get() + done, size - done);
        // A return of zero (end of file) or a negative value (error) ends the loop, so a short
        // read returns fewer bytes than size.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done;
}

template <typename F>
double BestMs(int repetitions, F&& run) {
    // Starting this high means the first run always becomes the best.
    double best = 1e300;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        run();
        // The fastest run is kept rather than the mean, so that delays caused by other processes
        // weigh less in the result.
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 50.0;
    // std::atoi yields 0 on text it cannot parse. Raising the value to at least 1 means at least
    // one run always happens.
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // The process id in the name keeps benchmarks that run at the same time from writing the same
    // file.
    const std::string path = (folder / ("qdt-bench-" + std::to_string(::getpid()) + ".qdt")).string();

    std::printf("%10s %12s %12s %12s %12s %10s\n", "MB", "bytes ms", "CQdtFile ms", "Open ms", "lines", "file/bytes");
    bool failed = false;
    // With the default of 50, the sizes are 12.5, 25 and 50 MB. A linear reader roughly doubles
    // its time from one size to the next.
    for (const double fraction : {0.25, 0.5, 1.0}) {
        WriteQdt(path, static_cast<std::size_t>(megabytes * fraction * 1024 * 1024));
        const double size = static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024);
        const double raw = BestMs(repetitions, [&] { ReadBytes(path); });
        bool ok = true;
        const double container = BestMs(repetitions, [&] {
            qdt::CQdtFile file(path);
            ok = ok && file.Read();
        });
        // The container is read once here, outside the timing, so the Open column measures only
        // the section parsing of a buffer already in memory.
        qdt::CQdtFile file(path);
        ok = ok && file.Read();
        std::size_t lines = 0;
        const double section = BestMs(repetitions, [&] {
            qdt::CQdtToRv converter;
            ok = ok && converter.Open(file.TypeCode(), file.DataBuffer());
            lines = converter.DataLineCount();
        });
        // The first size that fails ends the loop, and the larger sizes are not tried.
        if (!ok) {
            std::fprintf(stderr, "the generated file was not read\n");
            failed = true;
            break;
        }
        // The last column should stay about the same at every size while the reader stays linear.
        std::printf("%10.1f %12.1f %12.1f %12.1f %12zu %10.2f\n", size, raw, container, section, lines,
                    container / raw);
    }
    // This line is reached after a failure too, because the loop ends with break, so the temporary
    // file is removed either way.
    std::filesystem::remove(path);
    return failed ? 1 : 0;
}
