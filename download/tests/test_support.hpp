#pragma once
// Small helpers of the front end's tests: a private folder, whole-file reads and writes, and
// the data lines of a written QDT file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace dltest {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dltestXXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Lines of a file whose lines all end with CR LF; a line end of any other form fails the test.
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t cr = bytes.find("\r\n", start);
        if (cr == std::string::npos) {
            ADD_FAILURE() << "text after the last CR LF: " << bytes.substr(start);
            break;
        }
        const std::string line = bytes.substr(start, cr - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lone line break in " << line;
        lines.push_back(line);
        start = cr + 2;
    }
    return lines;
}

// Fields of a data line as the downloader reads them: a quoted field ends at the first quote
// followed by a comma or the line end, and its value is what lies between the quotes.
inline std::vector<std::string> SplitDataLine(const std::string& line) {
    std::vector<std::string> fields;
    size_t p = 0;
    for (;;) {
        if (p < line.size() && line[p] == '"') {
            size_t close = p + 1;
            while (close < line.size() &&
                   !(line[close] == '"' && (close + 1 == line.size() || line[close + 1] == ','))) {
                ++close;
            }
            fields.push_back(line.substr(p + 1, close - p - 1));
            p = close + 1;
        } else {
            const size_t comma = line.find(',', p);
            fields.push_back(line.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
            p = comma == std::string::npos ? line.size() : comma;
        }
        if (p >= line.size()) break;
        ++p;  // the comma
        if (p == line.size()) {
            fields.emplace_back();
            break;
        }
    }
    return fields;
}

// The data lines ("D" lines) of a QDT file, split into field values.
inline std::vector<std::vector<std::string>> DataRecords(const std::string& bytes) {
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : CrLfLines(bytes)) {
        if (line.rfind("\"D\",", 0) == 0) records.push_back(SplitDataLine(line));
    }
    return records;
}

}  // namespace dltest
