#pragma once
#include <string>
#include <string_view>

namespace platform {

// Private profile (INI) files. Section and key names match without regard to case;
// a missing file, section or key gives the default.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& file);

// The value's leading decimal number (optional sign); a missing key, or a value that does
// not start with a number, gives the default.
int ReadProfileInt(std::string_view section, std::string_view key, int defaultValue,
                   const std::string& file);

// Writes key=value, creating the file (and its folder), the section and the key as needed
// and keeping every other line of the file as it was. False when the file cannot be written.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file);

}  // namespace platform
