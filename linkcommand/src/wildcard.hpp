#pragma once
// File-name pattern match without regard to case, for finding driver plug-ins.
#include <string_view>

namespace ksc {

// File-name pattern match with '*' (any run) and '?' (any one byte), without regard to case.
bool MatchesNoCase(std::string_view pattern, std::string_view name);

}  // namespace ksc
