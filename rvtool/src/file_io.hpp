#pragma once
// Whole files in and out: a file rvtool writes appears complete or not at all.
#include <optional>
#include <string>
#include <string_view>

namespace rvtool {

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* reason);
// Whether a file can be written beside the target (checked before a transfer, so that its
// result is not lost); "-" always can.
bool CanWriteBeside(const std::string& path, std::string* reason);
// Writes beside the target and renames over it; "-" is standard output.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* reason);

// Asks on standard error and reads the answer from standard input; yes only for "y" or "yes".
bool Confirm(const std::string& question);

}  // namespace rvtool
