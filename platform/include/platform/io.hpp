#pragma once
// Writing every byte of a buffer to a descriptor.
#include <string_view>

namespace platform {

// Writes all of the bytes to a descriptor, resuming after signals and short writes.
// False when the descriptor refuses them.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
