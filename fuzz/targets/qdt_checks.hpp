#pragma once
// Checks of QDT files shared by the targets that read them and those that write them.
#include <string>
#include <string_view>

namespace fuzz {

// Reads the file; when it is valid, checks what a valid file promises and converts its
// data section for the RV organizer.
void CheckQdtFile(const std::string& path);
// Whether the file is a valid QDT file of the given data type; its data section is
// converted for the RV organizer as far as it goes.
bool ReadsAsValidQdt(const std::string& path, int typeCode);
// Opens the data section for the given data type and converts every accepted line.
void CheckSectionConversion(int typeCode, std::string_view section);

}  // namespace fuzz
