// Splits a data line into its field values for the box converter.
#include "split_data_line.hpp"

namespace repacker {

namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';

// Position of the quote that closes a quoted field opened at open, or npos.
std::size_t ClosingQuote(std::string_view line, std::size_t open) {
    for (std::size_t q = line.find(kQuote, open + 1); q != std::string_view::npos; q = line.find(kQuote, q + 1)) {
        if (q + 1 == line.size() || line[q + 1] == kComma) return q;
    }
    return std::string_view::npos;
}

}  // namespace

void SplitDataLine(std::string_view line, std::vector<std::string_view>& values) {
    values.clear();
    // Once a quote finds no closing quote, no later quote can: keeps the split linear.
    bool closersLeft = true;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        if (pos < line.size() && line[pos] == kQuote) {
            const std::size_t close = closersLeft ? ClosingQuote(line, pos) : std::string_view::npos;
            if (close == std::string_view::npos) {
                closersLeft = false;
                ++pos;  // the opening quote is dropped
                continue;
            }
            values.push_back(line.substr(pos + 1, close - pos - 1));
            if (close + 1 == line.size()) break;
            pos = close + 2;  // past the comma
            continue;
        }
        const std::size_t comma = line.find(kComma, pos);
        if (comma == std::string_view::npos) {
            values.push_back(line.substr(pos));
            break;
        }
        values.push_back(line.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

}  // namespace repacker
