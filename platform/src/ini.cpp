// INI (profile) files: parsing, lookups and in-place writes.
#include "platform/ini.hpp"

#include "platform/io.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// One line of the file as it was read, without its line end.
struct Line {
    std::string text;
    enum class Kind { Other, Section, Entry } kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // an entry's value, trimmed
};

struct Profile {
    std::vector<Line> lines;
    std::string lineEnd = "\n";  // the file's own, so that a rewrite keeps its style
};

void Classify(Line& line) {
    std::string_view text = TrimBlanks(line.text);
    if (text.empty() || text.front() == ';') return;
    if (text.front() == '[') {
        size_t close = text.find(']');
        line.kind = Line::Kind::Section;
        line.name = TrimBlanks(text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1));
        return;
    }
    line.kind = Line::Kind::Entry;
    size_t equals = text.find('=');
    line.name = TrimBlanks(text.substr(0, equals));
    if (equals != std::string_view::npos) line.value = TrimBlanks(text.substr(equals + 1));
}

bool LoadProfile(const std::string& file, Profile& profile) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    const std::string all = content.str();
    size_t start = 0;
    bool sawLineEnd = false;
    while (start < all.size()) {
        size_t newline = all.find('\n', start);
        size_t end = newline == std::string::npos ? all.size() : newline;
        size_t textEnd = end;
        if (textEnd > start && all[textEnd - 1] == '\r') --textEnd;
        if (!sawLineEnd && newline != std::string::npos) {
            profile.lineEnd = textEnd < end ? "\r\n" : "\n";
            sawLineEnd = true;
        }
        Line line;
        line.text = all.substr(start, textEnd - start);
        Classify(line);
        profile.lines.push_back(std::move(line));
        start = newline == std::string::npos ? all.size() : newline + 1;
    }
    return true;
}

// Index of the first section header with this name, or lines.size().
size_t FindSection(const Profile& profile, std::string_view section) {
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        const Line& line = profile.lines[i];
        if (line.kind == Line::Kind::Section && EqualsNoCaseAnsi(line.name, section)) return i;
    }
    return profile.lines.size();
}

// Index of the key inside the section that starts at sectionLine, or lines.size().
size_t FindKey(const Profile& profile, size_t sectionLine, std::string_view key) {
    for (size_t i = sectionLine + 1; i < profile.lines.size(); ++i) {
        const Line& line = profile.lines[i];
        if (line.kind == Line::Kind::Section) break;
        if (line.kind == Line::Kind::Entry && EqualsNoCaseAnsi(line.name, key)) return i;
    }
    return profile.lines.size();
}

bool FindValue(std::string_view section, std::string_view key, const std::string& file, std::string& value) {
    Profile profile;
    if (!LoadProfile(file, profile)) return false;
    size_t sectionLine = FindSection(profile, section);
    if (sectionLine == profile.lines.size()) return false;
    size_t keyLine = FindKey(profile, sectionLine, key);
    if (keyLine == profile.lines.size()) return false;
    std::string_view raw = profile.lines[keyLine].value;
    // A value in a pair of matching quotes is given without them.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    value.assign(raw);
    return true;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Replaces the file in one step, so that a failed write never leaves half a settings file.
bool ReplaceFile(const std::string& file, const std::string& content) {
    std::string target = file;
    if (char* resolved = ::realpath(file.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    if (!MakeFolders(folder)) return false;

    mode_t mode = 0;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temporary = target + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, content);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              const std::string& file) {
    std::string value;
    if (!FindValue(section, key, file, value)) return std::string(defaultValue);
    return value;
}

int ReadProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& file) {
    std::string value;
    if (!FindValue(section, key, file, value) || value.empty()) return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
    // The number keeps its low 32 bits (an overlong value never overflows); text without digits reads 0.
    uint32_t bits = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        bits = bits * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) bits = 0u - bits;
    return static_cast<int>(bits);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file) {
    // A line break would end the entry early and make the rest of the value a line of its own.
    if (TrimBlanks(section).empty() || TrimBlanks(key).empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || key.find('=') != std::string_view::npos || section.find(']') != std::string_view::npos)
        return false;

    Profile profile;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !LoadProfile(file, profile)) return false;

    std::string entry = std::string(TrimBlanks(key)) + "=" + std::string(value);
    std::vector<std::string> out;
    out.reserve(profile.lines.size() + 3);
    for (const Line& line : profile.lines) out.push_back(line.text);

    size_t sectionLine = FindSection(profile, section);
    if (sectionLine == profile.lines.size()) {
        if (!out.empty() && !TrimBlanks(out.back()).empty()) out.emplace_back();
        // Appended piece by piece: GCC 12 at -O3 misreads "[" + string as an overlapping copy.
        std::string header = "[";
        header += TrimBlanks(section);
        header += ']';
        out.push_back(std::move(header));
        out.push_back(entry);
    } else if (size_t keyLine = FindKey(profile, sectionLine, key); keyLine != profile.lines.size()) {
        out[keyLine] = entry;
    } else {
        // After the section's last entry, before the blank lines that separate it from the next.
        size_t insertAt = sectionLine + 1;
        for (size_t i = sectionLine + 1; i < profile.lines.size(); ++i) {
            if (profile.lines[i].kind == Line::Kind::Section) break;
            if (!TrimBlanks(profile.lines[i].text).empty()) insertAt = i + 1;
        }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }

    std::string content;
    for (const std::string& line : out) content += line + profile.lineEnd;
    return ReplaceFile(file, content);
}

}  // namespace platform
