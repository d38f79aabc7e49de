// Keeps a contact conversion within what the organizer holds.
#include "contact_limits.hpp"

#include <algorithm>
#include <numeric>

#include "vcc_lines.hpp"

namespace download {

namespace {

// Position where line number keep + 1 starts (lines counted from 1), or the text size.
size_t StartOfLine(std::string_view text, int lineNumber) {
    size_t pos = 0;
    for (int line = 1; line < lineNumber; ++line) {
        size_t next = kNoPosition;
        GetLine(text, pos, next);
        if (next == kNoPosition) return text.size();
        pos = next;
    }
    return pos;
}

void LimitLines(const std::vector<std::string*>& fields) {
    std::vector<int> counts;
    counts.reserve(fields.size());
    for (const std::string* f : fields) counts.push_back(CountLines(*f));
    std::vector<int> kept = counts;
    int total = std::accumulate(counts.begin(), counts.end(), 0);
    while (total > kContactMaxLines) {
        const int most = *std::max_element(kept.begin(), kept.end());
        // Cutting to most - 3 lines would empty a field when the largest has 3 lines or
        // fewer: every field then keeps its first line.
        const int keep = std::max(most - 3, 1);
        for (int& k : kept) {
            if (k >= most - 2) k = std::min(k, keep);
        }
        total = std::accumulate(kept.begin(), kept.end(), 0);
        if (most <= 3) break;  // every field is down to one line
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (kept[i] < counts[i]) fields[i]->resize(StartOfLine(*fields[i], kept[i] + 1));
    }
}

void LimitBytes(const std::vector<std::string*>& fields) {
    const size_t n = fields.size();
    std::vector<size_t> length(n);
    std::vector<bool> lineFeedAdded(n, false);
    for (size_t i = 0; i < n; ++i) length[i] = fields[i]->size();
    size_t total = std::accumulate(length.begin(), length.end(), size_t{0});
    // A cut at position p of a field looks only at its original byte p - 1: later cuts are
    // always shorter than an earlier one, so an added LF never stays in the way.
    auto cut = [&](size_t i, size_t to) {
        total -= length[i];
        lineFeedAdded[i] = (*fields[i])[to - 1] == '\r';
        length[i] = to + (lineFeedAdded[i] ? 1 : 0);
        total += length[i];
    };
    while (total > kContactMaxBytes) {
        const size_t top = static_cast<size_t>(std::max_element(length.begin(), length.end()) - length.begin());
        const size_t longest = length[top];
        size_t second = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i != top) second = std::max(second, length[i]);
        }
        if (second + 10 <= longest) {
            // Only the longest field is cut in the rounds until it comes near the others.
            while (total > kContactMaxBytes && second + 10 <= length[top]) {
                cut(top, length[top] - 10);
            }
            continue;
        }
        const size_t to = longest - 10;
        for (size_t i = 0; i < n; ++i) {
            if (length[i] > to) cut(i, to);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        std::string& f = *fields[i];
        if (lineFeedAdded[i]) {
            f.resize(length[i] - 1);
            f.push_back('\n');
        } else if (length[i] < f.size()) {
            f.resize(length[i]);
        }
    }
}

}  // namespace

int CountLines(std::string_view text) {
    int lines = 1;
    size_t next = kNoPosition;
    GetLine(text, 0, next);
    while (next != kNoPosition) {
        ++lines;
        GetLine(text, next, next);
    }
    return lines;
}

void LimitContactFields(const std::vector<std::string*>& fields) {
    LimitLines(fields);
    LimitBytes(fields);
}

}  // namespace download
