#pragma once
// What a public error code of the link means, in words for the user.
#include <cstdint>
#include <string>

namespace loadstate {

std::string LinkErrorText(uint32_t code);

}  // namespace loadstate
