// Feeds every stored corpus file to its fuzz target without the fuzzer: the inputs that once
// broke a reader stay fixed, and the seeds keep running under the sanitizer builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "targets.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public ::testing::TestWithParam<fuzz::NamedTarget> {};

TEST_P(CorpusReplay, EveryStoredInputPassesItsTarget) {
    const fs::path folder = fs::path(FUZZ_CORPUS) / GetParam().name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        // A broken property aborts the process; the name on stderr tells which input did it.
        std::fprintf(stderr, "replaying %s\n", entry.path().c_str());
        const std::vector<char> bytes = ReadBytes(entry.path());
        GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0) << "no seed inputs in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(fuzz::AllTargets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
