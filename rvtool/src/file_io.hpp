#pragma once
// The confirmation question of the commands that change the organizer.
#include <string>

namespace rvtool {

// Asks on standard error and reads the answer from standard input; yes only for "y" or "yes".
bool Confirm(const std::string& question);

}  // namespace rvtool
