// File-name pattern match without regard to case, for finding driver plug-ins.
#include "wildcard.hpp"

#include "platform/text.hpp"

namespace ksc {

bool MatchesNoCase(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-tracking point: linear for patterns like "KSRV*.so".
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || platform::UpperAnsi(static_cast<unsigned char>(pattern[p])) ==
                                             platform::UpperAnsi(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace ksc
