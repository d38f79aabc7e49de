// Tells a user why a file gave no object at all, instead of a bare "0 contacts converted".
#include "empty_input.hpp"

#include <algorithm>
#include <fstream>
#include <string_view>

#include "platform/text.hpp"

namespace download {

namespace {

// Enough of the start to tell text from other bytes.
constexpr std::streamsize kSniffBytes = 4096;

// Bytes that text files hold besides printable ones: TAB, LF, FF, CR, the end byte 0x1A, ESC.
bool TextControl(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1a || c == 0x1b;
}

bool NotText(std::string_view start) {
    const size_t controls = static_cast<size_t>(std::count_if(start.begin(), start.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && !TextControl(byte);
    }));
    // One NUL is enough: no text encoding the converters read has it.
    return start.find('\0') != std::string_view::npos || controls * 20 > start.size();
}

// Whether a line of the file begins an object of that type (blanks before it allowed).
bool Begins(std::string_view line, std::string_view type) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    line.remove_prefix(first);
    const std::string_view begin = "BEGIN:";
    return line.size() >= begin.size() + type.size() &&
           platform::EqualsNoCaseAnsi(line.substr(0, begin.size()), begin) &&
           platform::EqualsNoCaseAnsi(line.substr(begin.size(), type.size()), type);
}

}  // namespace

std::string WhyNoObjects(const std::string& path, bool contacts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string start(static_cast<size_t>(kSniffBytes), '\0');
    in.read(start.data(), kSniffBytes);
    start.resize(static_cast<size_t>(in.gcount()));
    if (start.empty()) return "the file is empty";
    if (start.rfind("\xff\xfe", 0) == 0 || start.rfind("\xfe\xff", 0) == 0)
        return "the file is UTF-16 text, which is not read (save it as UTF-8)";
    if (NotText(start)) return "the file is not text";

    in.clear();
    in.seekg(0);
    bool calendar = false;
    for (std::string line; std::getline(in, line);) {
        if (Begins(line, contacts ? "VCARD" : "VEVENT")) return {};
        calendar = calendar || Begins(line, "VCALENDAR");
    }
    if (contacts) return "no BEGIN:VCARD found";
    return calendar ? "the calendar holds no event (no BEGIN:VEVENT found)" : "no BEGIN:VCALENDAR found";
}

}  // namespace download
