#pragma once
// rvtool's whole run: command line in, exit status out.
#include <string>
#include <vector>

namespace rvtool {

int RunRvtool(std::vector<std::string> args);

}  // namespace rvtool
