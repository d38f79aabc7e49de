// Texts of the link's public error codes, from the link stack's one error table.
#include "link_texts.hpp"

#include <cctype>
#include <cstdio>

#include "linkerrors/table.hpp"

namespace rvtool {

std::string LinkErrorText(uint32_t code) {
    const linkerrors::LinkError* row = linkerrors::Find(linkerrors::Public, code);
    if (row == nullptr) {
        // A code the table lacks is still worth showing: it is what a bug report needs.
        char text[48];
        std::snprintf(text, sizeof text, "link error 0x%08X", code);
        return text;
    }
    // rvtool's messages go on after "what: ", so the sentence starts in lower case.
    std::string text(row->text);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace rvtool
