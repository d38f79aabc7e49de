// What the fuzz targets share: failing with a message, the scratch folder and the target list.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "targets.hpp"

namespace fuzz {

namespace {

class Scratch {
public:
    Scratch() {
        // mkdtemp replaces the trailing XXXXXX in place with a unique name, so the pattern must be
        // a writable buffer; on failure it throws rather than keep an unusable path.
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

void Fail(std::string_view what) {
    // %.*s with an explicit length, because a string_view need not end in a terminator.
    std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

const std::string& ScratchFolder() {
    // A function-local static: the folder is made on the first call only, and removed by the
    // destructor at normal process exit.
    static const Scratch scratch;
    return scratch.Path();
}

std::string WriteScratch(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::string path = ScratchFolder() + "/" + std::string(name);
    // trunc makes a reused name replace the earlier input's bytes instead of appending to them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, so a failed final flush also fails.
    Check(out.good(), "scratch file written");
    return path;
}

const std::vector<NamedTarget>& AllTargets() {
    static const std::vector<NamedTarget> targets = {
        {"qdt_file", &QdtFile},
        {"qdt_to_rv", &QdtToRv},
        {"csv_record", &CsvRecord},
        {"codec", &Codec},
        {"vcard", &VCard},
        {"vcalendar", &VCalendar},
        {"box_section", &BoxSection},
        {"rv_packet", &RvPacket},
        {"jex_block", &JexBlock},
        {"jex_infrared", &JexInfrared},
        {"category_box", &CategoryBox},
        {"category_column", &CategoryColumn},
    };
    return targets;
}

}  // namespace fuzz
