#pragma once
// Helpers of the front end's tests: the lines and data lines of a written QDT file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"

namespace dltest {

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
