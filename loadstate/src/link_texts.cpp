// Texts of the link's public error codes, from the link stack's one error table.
#include "loadstate/link_texts.hpp"

#include <cctype>
#include <cstdio>

#include "linkerrors/table.hpp"

namespace loadstate {

std::string LinkErrorText(uint32_t code) {
    // rvtool's messages go on after "what: ", so the sentence starts in lower case.
    std::string text = linkerrors::Text(code);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (linkerrors::Find(linkerrors::Public, code) == nullptr) {
        // A code the table lacks is still worth showing: it is what a bug report needs.
        char number[16];
        std::snprintf(number, sizeof number, " 0x%08X", code);
        text += number;
    }
    return text;
}

}  // namespace loadstate
