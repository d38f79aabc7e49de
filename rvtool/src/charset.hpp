#pragma once
// Organizer texts are single-byte Windows-1252; files rvtool writes are UTF-8.
#include <string>
#include <string_view>

namespace rvtool {

// Every byte converted; a byte that Windows-1252 leaves undefined becomes U+FFFD.
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace rvtool
