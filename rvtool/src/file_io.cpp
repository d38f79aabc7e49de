// The confirmation question.
#include "file_io.hpp"

#include <cctype>
#include <iostream>

namespace rvtool {

bool Confirm(const std::string& question) {
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input counts as no. A newline is printed so the next message starts on its own line.
    if (!std::getline(std::cin, answer)) {
        std::cerr << "\n";
        return false;
    }
    // Lowercasing lets "Y" and "YES" count as well.
    for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer == "y" || answer == "yes";
}

}  // namespace rvtool
