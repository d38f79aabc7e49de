#pragma once
// Splits a data line into its field values for the box converter.
#include <string_view>
#include <vector>

namespace repacker {

// Splits a data line (without its CR) into its field values, keeping blanks. A quoted field
// runs to the first later quote that is followed by a comma or ends the line, and its value
// is the text between the quotes as it stands (doubled quotes stay doubled). A quoted field
// without such a quote loses its opening quote and splitting goes on after it. A comma at the
// end adds an empty last field. The values point into the line.
void SplitDataLine(std::string_view line, std::vector<std::string_view>& values);

}  // namespace repacker
