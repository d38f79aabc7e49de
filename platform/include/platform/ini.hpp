#pragma once
// Reading and writing the suite's INI (profile) settings files.
#include <string>
#include <string_view>

namespace platform {

// Private profile (INI) files. Section and key names match without regard to case (the
// first section of a name counts); blanks around names and values are dropped and a value
// in a pair of matching quotes is read without them; lines starting with ';' are comments.
// A missing file, section or key gives the default.
std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              const std::string& file);

// The value's leading decimal number (optional sign), wrapping to 32 bits; a missing file,
// section or key, or an empty value, gives the default. A value that does not start with a
// number reads 0, so a damaged setting gives a value instead of failing the program.
int ReadProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& file);

// Writes key=value, creating the file (and its folder), the section and the key as needed
// and keeping every other line of the file as it was (and its line ends). The file is replaced
// in one step, keeping its mode. False when the file cannot be written, or when a name or the
// value holds a line break (or the key an '=').
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file);

}  // namespace platform
